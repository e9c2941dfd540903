// Agents, their runs and the idempotency keys of StartTurn, in memory.
// A run keeps every event it emitted (numbered from 1) so followers can join
// at any sequence number; listeners hear new events until the terminal one.
import { randomUUID } from 'node:crypto';

export const TERMINAL_EVENTS = new Set(['done', 'error']);

export class Run {
  constructor(agent) {
    this.id = randomUUID();
    this.requestId = randomUUID();
    this.agent = agent;
    this.events = [];
    this.listeners = new Set();
    this.status = 'running';
    this.finished = false;
    this.startedAt = Date.now();
    this.abort = new AbortController();
    this.donePayload = null;
    this.log = null;
  }

  emit(event, payload) {
    if (this.finished) return;
    const seq = this.events.length + 1;
    const row = { seq, event, payload };
    this.events.push(row);
    this.log?.append(seq, event, payload);
    if (TERMINAL_EVENTS.has(event)) {
      this.finished = true;
      if (event === 'done') this.donePayload = payload;
      this.log?.close();
    }
    for (const listener of [...this.listeners]) listener(row);
  }

  eventsAfter(afterSeq) {
    return this.events.filter((row) => row.seq > afterSeq);
  }
}

export class Agent {
  constructor(id, cwd) {
    this.id = id || randomUUID();
    this.cwd = cwd;
    this.messages = [];
    this.activeRun = null;
    this.pendingSend = false;
  }
}

export class AgentStore {
  constructor() {
    this.agents = new Map();
    this.runs = new Map();
    this.byIdempotencyKey = new Map();
  }
  activeRuns() {
    let count = 0;
    for (const run of this.runs.values()) if (!run.finished) count += 1;
    return count;
  }
  pendingSends() {
    let count = 0;
    for (const agent of this.agents.values()) if (agent.pendingSend) count += 1;
    return count;
  }
}
