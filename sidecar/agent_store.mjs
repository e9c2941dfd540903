// Agents, their runs and the idempotency keys of StartTurn, in memory.
// A run keeps every event it emitted (numbered from 1) so followers can join
// at any sequence number; listeners hear new events until the terminal one.
// A finished run stays for FINISHED_RUN_RETENTION_MS, then it and its key are
// dropped: its log on disk answers FollowRun and ProbeRun from then on.
import { randomUUID } from 'node:crypto';

export const TERMINAL_EVENTS = new Set(['done', 'error']);
// Covers a client that lost its stream at the end of a run: it retries and
// looks the agent's run up (for up to 60 s) before it reads the run log.
export const FINISHED_RUN_RETENTION_MS = 120_000;
// What a tool call that never ran, or was stopped, answers in the history.
export const CANCELLED_TOOL_ANSWER = 'cancelled';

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
    this.idempotencyKey = '';
  }

  // The payload is encoded once, here: the run log and every follower's
  // stream carry that text (`payloadJson`).
  emit(event, payload) {
    if (this.finished) return;
    const seq = this.events.length + 1;
    const row = { seq, event, payload, payloadJson: JSON.stringify(payload ?? {}) };
    this.events.push(row);
    this.log?.append(row);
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

// An agent's chat history is sent whole with every model step, and a strict
// endpoint refuses it unless each tool call of an assistant message is
// answered exactly once, in order, by the tool messages right after it. So
// only the agent's current run writes to it, a run that has finished writes
// nothing more, and when a run ends its unanswered calls answer "cancelled"
// before anything else (the next turn's user message) is added.
export class Agent {
  constructor(id, cwd) {
    this.id = id || randomUUID();
    this.cwd = cwd;
    this.messages = [];
    this.activeRun = null;
    this.pendingSend = false;
    this.unansweredCalls = [];
  }

  // Adds a message of `run`; false (and nothing added) once the run is over.
  append(run, message) {
    if (run.finished || this.activeRun !== run || this.unansweredCalls.length > 0) return false;
    this.messages.push(message);
    this.unansweredCalls = (message.tool_calls ?? []).map((call) => call.id);
    return true;
  }

  // Answers the next due tool call of `run`; false when it is not due (the
  // run ended and its calls were answered "cancelled").
  answerToolCall(run, callId, content) {
    if (run.finished || this.activeRun !== run || this.unansweredCalls[0] !== callId) return false;
    this.messages.push({ role: 'tool', tool_call_id: callId, content });
    this.unansweredCalls.shift();
    return true;
  }

  // Closes the history of an ending run: every unanswered call, in order.
  closeToolCalls(run) {
    if (this.activeRun !== run) return;
    for (const callId of this.unansweredCalls) this.messages.push({ role: 'tool', tool_call_id: callId, content: CANCELLED_TOOL_ANSWER });
    this.unansweredCalls = [];
  }
}

export class AgentStore {
  constructor({ finishedRunRetentionMs = FINISHED_RUN_RETENTION_MS } = {}) {
    this.agents = new Map();
    this.runs = new Map();
    this.byIdempotencyKey = new Map();
    this.finishedRunRetentionMs = finishedRunRetentionMs;
  }

  // Drops a finished run once its window has passed; the timer does not keep
  // the process alive.
  retireLater(run) {
    const timer = setTimeout(() => this.retire(run), this.finishedRunRetentionMs);
    timer.unref?.();
  }

  retire(run) {
    if (this.runs.get(run.id) === run) this.runs.delete(run.id);
    if (run.idempotencyKey && this.byIdempotencyKey.get(run.idempotencyKey)?.runId === run.id) this.byIdempotencyKey.delete(run.idempotencyKey);
    if (run.agent.activeRun === run) run.agent.activeRun = null;
    run.listeners.clear();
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
