// Writes every event of a run to ~/.orvane/cursor-run-logs/<runId>.jsonl, one
// {"seq","event","payload"} object per line, synchronously and in order, so
// the log equals the stream. Folder 0700, files 0600. ORVANE_HOME, when set,
// stands in for the home folder (the program reads the logs there too). No
// home, no logs.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function logDirectory() {
  const home = (process.env.ORVANE_HOME || process.env.HOME || '').trim();
  if (!home) return null;
  return path.join(home, '.orvane', 'cursor-run-logs');
}

export class RunEventLog {
  constructor(runId) {
    if (!/^[A-Za-z0-9_-]+$/.test(runId)) throw new Error('invalid run id');
    const dir = logDirectory();
    if (!dir) throw new Error('HOME is not set: no place for run logs');
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    fs.chmodSync(dir, 0o700);
    this.file = path.join(dir, `${runId}.jsonl`);
    this.fd = fs.openSync(this.file, 'a', 0o600);
  }
  // One {seq, event, payload, payloadJson} row of the run: the line is
  // {"seq","event","payload"} with the payload as the row has it encoded.
  append({ seq, event, payloadJson }) {
    if (this.fd === null) return;
    fs.writeSync(this.fd, `{"seq":${seq},"event":${JSON.stringify(event)},"payload":${payloadJson}}${os.EOL}`);
  }
  close() {
    if (this.fd !== null) fs.closeSync(this.fd);
    this.fd = null;
  }
}

// The events of a log on disk (for runs of an earlier sidecar process).
export function readLoggedEvents(runId) {
  const dir = logDirectory();
  if (!dir || !/^[A-Za-z0-9_-]+$/.test(runId)) return null;
  const file = path.join(dir, `${runId}.jsonl`);
  if (!fs.existsSync(file)) return null;
  const events = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    try {
      const row = JSON.parse(line);
      if (row && Number.isInteger(row.seq) && row.seq >= 1) events.push(row);
    } catch {
      // an unfinished or damaged line
    }
  }
  return events;
}
