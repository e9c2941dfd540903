// Fires when a run's model stream has been silent for too long, so a stalled
// endpoint ends the run with an error instead of hanging it.
export class RunWatchdog {
  constructor(stallMs, onStall) {
    this.stallMs = stallMs;
    this.onStall = onStall;
    this.timer = null;
  }
  kick() {
    this.stop();
    this.timer = setTimeout(() => this.onStall(), this.stallMs);
  }
  stop() {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}
