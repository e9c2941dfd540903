// The agent: one run per StartTurn, a loop over a chat-completions endpoint
// with the file, command, ask and Firebase tools and the tools of the run's MCP
// servers, every step reported as a protocol event and written to the run's log.
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { Agent, AgentStore, Run } from './agent_store.mjs';
import { endpointSettings, listEndpointModels, streamChatCompletion } from './chat_completions.mjs';
import { mcpServerConfigs, startMcpServers } from './mcp_servers.mjs';
import {
  TURN_MODES,
  askTool,
  editFileTool,
  firebaseTool,
  readFileTool,
  runCommandTool,
  toolRefusal,
  toolsForMode,
  writeFileTool,
} from './orvane_custom_tools.mjs';
import { RunEventLog, readLoggedEvents } from './run_event_log.mjs';
import { endRunProcesses } from './run_process_sweep.mjs';
import { StreamRedactor, knownSecretValues, redact, redactValue, splitSettingSources } from './run_token_verify.mjs';
import { reportRunUsage, runUsageEndpoint } from './run_usage_report.mjs';
import { RunWatchdog } from './run_watchdog.mjs';
import { indexWorkspace } from './workspace_index.mjs';

// The version is package.json's, the one place it is written.
export const SIDECAR_VERSION = JSON.parse(fs.readFileSync(new URL('./package.json', import.meta.url), 'utf8')).version;
export const PROTO_MAJOR = 1;
const MAX_STEPS = 40;
// How long the model stream may stay silent before the run fails.
function stallMs() {
  return Number(process.env.ORVANE_MODEL_STALL_MS) || 120_000;
}

// What a turn without a model endpoint fails with; the desktop program shows
// its own text for the code, naming its settings file.
const NO_ENDPOINT_TEXT =
  'No AI model is configured: set modelEndpointBaseUrl, modelName and, when the endpoint needs a key, modelApiKey in the settings of Orvane Rezidez, then restart it';

const SYSTEM_PROMPT = [
  'You are a coding agent working in a project folder on the user\'s computer.',
  'Use the tools to read, write and edit files and to run commands; paths are relative to the project folder.',
  'When the task is done, answer with a short summary of what you changed.',
].join(' ');

export class RefusedError extends Error {
  constructor(message, code) {
    super(message);
    this.grpcCode = code;
  }
}

function log(line) {
  process.stderr.write(`${line}\n`);
}

function userContent(messageJson) {
  let message;
  try {
    message = JSON.parse(messageJson || 'null');
  } catch {
    message = messageJson;
  }
  if (typeof message === 'string') return message;
  if (message && typeof message === 'object') {
    const text = typeof message.text === 'string' ? message.text : '';
    const images = Array.isArray(message.images) ? message.images : [];
    if (images.length === 0) return text;
    return [
      { type: 'text', text },
      ...images
        .filter((image) => typeof image?.data === 'string')
        .map((image) => ({ type: 'image_url', image_url: { url: `data:${image.mimeType || 'image/png'};base64,${image.data}` } })),
    ];
  }
  return '';
}

// The turn's mode: StartTurn's "mode" ("agent" when empty). The IDE sends an
// ask turn as "agent" with automatic review, which only ask turns set; "ask"
// itself is taken too.
function turnMode(request) {
  const mode = String(request.mode ?? '').trim().toLowerCase() || 'agent';
  if (!TURN_MODES.includes(mode)) throw new RefusedError(`unknown mode "${request.mode}": expected one of ${TURN_MODES.join(', ')}`, 'INVALID_ARGUMENT');
  return mode === 'agent' && request.autoReview === true ? 'ask' : mode;
}

function modelOptions(modelParamsJson) {
  const options = {};
  try {
    const params = JSON.parse(modelParamsJson || '[]');
    for (const entry of Array.isArray(params) ? params : []) {
      const id = String(entry?.id ?? '').toLowerCase();
      if (['reasoning_effort', 'effort'].includes(id)) options.reasoning_effort = String(entry.value);
    }
  } catch {
    // parameters the endpoint cannot take are left out
  }
  return options;
}

export class AgentHost {
  // `options.finishedRunRetentionMs`: how long a finished run stays in memory.
  constructor(options = {}) {
    this.store = new AgentStore(options);
    // The usage reports under way, each removed when it is over.
    this.usageReports = new Set();
  }

  // Resolves once every usage report begun so far is over.
  async usageReported() {
    await Promise.all([...this.usageReports]);
  }

  health() {
    return {
      version: SIDECAR_VERSION,
      activeRuns: this.store.activeRuns(),
      pendingSends: this.store.pendingSends(),
      protoMajor: PROTO_MAJOR,
    };
  }

  startTurn(request) {
    const key = request.idempotencyKey || '';
    if (key && this.store.byIdempotencyKey.has(key)) return this.store.byIdempotencyKey.get(key);
    const cwd = request.cwd || '';
    if (!path.isAbsolute(cwd) || !fs.existsSync(cwd) || !fs.statSync(cwd).isDirectory()) {
      throw new RefusedError('cwd must be an existing absolute folder', 'INVALID_ARGUMENT');
    }
    const mode = turnMode(request);
    let agent = request.agentId ? this.store.agents.get(request.agentId) : null;
    if (!agent) {
      agent = new Agent(request.agentId, cwd);
      this.store.agents.set(agent.id, agent);
    }
    if (agent.activeRun && !agent.activeRun.finished) {
      if (!request.force) {
        throw new RefusedError(`Agent ${agent.id} already has active run ${agent.activeRun.id}`, 'FAILED_PRECONDITION');
      }
      this.cancel(agent.activeRun.id);
    }
    agent.pendingSend = true;
    try {
      const run = new Run(agent);
      run.log = new RunEventLog(run.id);
      run.idempotencyKey = key;
      run.mode = mode;
      run.tools = toolsForMode(mode);
      const { runToken } = splitSettingSources(request.settingSourcesJson);
      run.secrets = [request.apiKey, runToken, ...knownSecretValues()].filter(Boolean);
      // The run's usage is reported with it at the run's end (a secret, like the others).
      run.runToken = runToken;
      agent.cwd = cwd;
      agent.keepAgent = request.keepAgent === true;
      agent.activeRun = run;
      this.store.runs.set(run.id, run);
      const answer = { runId: run.id, agentId: agent.id };
      if (key) this.store.byIdempotencyKey.set(key, answer);
      run.emit('agent', { agentId: agent.id });
      run.emit('run', { runId: run.id, requestId: run.requestId });
      this.execute(run, request).catch((error) => this.fail(run, error));
      return answer;
    } finally {
      agent.pendingSend = false;
    }
  }

  fail(run, error) {
    const message = redact(error?.message ?? String(error), run.secrets ?? []);
    if (run.abort.signal.aborted) return this.finish(run, 'cancelled', '', undefined);
    this.finish(run, 'error', '', { code: error?.code || 'agent_run_failed', message });
  }

  finish(run, status, result, error) {
    if (run.finished) return;
    run.flushText?.();
    run.agent.closeToolCalls(run);
    run.status = status;
    const payload = { runId: run.id, requestId: run.requestId, status, result, durationMs: Date.now() - run.startedAt, usage: run.usage };
    if (error) payload.error = error;
    // Begun before the done event goes out: the backend hears of the run's
    // usage no later than the program can learn the run ended.
    this.reportUsage(run);
    run.emit('done', payload);
    run.mcp?.close();
    endCommandsOf(run);
    this.store.retireLater(run);
    // An agent that is not kept is forgotten once its run ends.
    if (!run.agent.keepAgent && this.store.agents.get(run.agent.id) === run.agent) this.store.agents.delete(run.agent.id);
  }

  // A billed run (one with a run token) reports what it used to the backend,
  // whatever the run's end; a failed report is logged and changes nothing else.
  reportUsage(run) {
    const url = runUsageEndpoint();
    if (!run.runToken || !run.usage || !url) return;
    const report = reportRunUsage({ url, runToken: run.runToken, runId: run.id, usage: run.usage, log: (line) => log(redact(line, run.secrets ?? [])) });
    this.usageReports.add(report);
    report.finally(() => this.usageReports.delete(report));
  }

  async execute(run, request) {
    const settings = endpointSettings(request.apiKey);
    const model = settings.model || request.modelId;
    if (!settings.baseUrl) throw Object.assign(new Error(NO_ENDPOINT_TEXT), { code: 'model_endpoint_missing' });
    if (!model) throw Object.assign(new Error('no model is configured (modelName)'), { code: 'model_missing' });
    const agent = run.agent;
    if (agent.messages.length === 0) agent.append(run, { role: 'system', content: SYSTEM_PROMPT });
    agent.append(run, { role: 'user', content: userContent(request.messageJson) });
    run.usage = { inputTokens: 0, outputTokens: 0, cacheReadTokens: 0, cacheWriteTokens: 0, reasoningTokens: 0 };
    const system = { type: 'system', tools: [] };
    const servers = mcpServerConfigs(request.mcpServersJson);
    if (servers.length > 0 && run.mode !== 'agent') {
      // A server's tools may change the project: plan and ask turns only read.
      log(`AgentHost: ${servers.length} MCP server(s) not started in ${run.mode} mode`);
    } else if (servers.length > 0) {
      run.mcp = await startMcpServers(request.mcpServersJson, {
        cwd: agent.cwd,
        runTag: commandTracking(run).runTag,
        log: (line) => log(redact(line, run.secrets ?? [])),
      });
      if (run.finished) return run.mcp.close();
      run.tools = [...run.tools, ...run.mcp.tools];
      // A server's failure may quote its output: no secret goes into the run.
      system.mcp_servers = redactValue(run.mcp.statuses, run.secrets ?? []);
    }
    system.tools = run.tools.map((tool) => tool.function.name);
    run.emit('message', system);
    let finalText = '';
    for (let step = 0; step < MAX_STEPS; step += 1) {
      if (run.abort.signal.aborted) return this.finish(run, 'cancelled', finalText);
      const { text, toolCalls } = await this.modelStep(run, settings, model, request);
      // A run that ended meanwhile (a cancel, a forced start) adds nothing.
      if (run.finished) return undefined;
      finalText = text || finalText;
      agent.append(run, {
        role: 'assistant',
        content: text || (toolCalls.length ? null : ''),
        ...(toolCalls.length ? { tool_calls: toolCalls.map((call) => ({ id: call.id, type: 'function', function: { name: call.name, arguments: call.arguments } })) } : {}),
      });
      if (toolCalls.length === 0) return this.finish(run, 'finished', finalText);
      for (const call of toolCalls) {
        if (run.abort.signal.aborted) return this.finish(run, 'cancelled', finalText);
        const output = await this.runTool(run, call);
        agent.answerToolCall(run, call.id, JSON.stringify(output));
      }
    }
    return this.finish(run, 'error', finalText, { code: 'max_steps', message: `stopped after ${MAX_STEPS} model steps` });
  }

  async modelStep(run, settings, model, request) {
    const stall = new AbortController();
    const limit = stallMs();
    const watchdog = new RunWatchdog(limit, () => stall.abort());
    const signal = AbortSignal.any([run.abort.signal, stall.signal]);
    let text = '';
    const calls = new Map();
    // Prose pieces that arrive together (in one read of the model stream) go
    // out as one event: each event costs a log line and a stream message, and
    // a model that streams a few characters at a time would otherwise flood
    // both. Anything else the model sends flushes the prose first, so the
    // order of events is the order of the stream.
    let pendingText = '';
    let flushScheduled = null;
    // The prose of the run's steps reaches the reader as one text: a step's
    // first piece starts a paragraph of its own after an earlier step's prose.
    let firstPiece = true;
    const flushText = () => {
      if (flushScheduled) clearImmediate(flushScheduled);
      flushScheduled = null;
      if (!pendingText) return;
      let piece = pendingText;
      pendingText = '';
      if (firstPiece && run.proseTail !== undefined && !run.proseTail.endsWith('\n\n')) {
        piece = (run.proseTail.endsWith('\n') ? '\n' : '\n\n') + piece;
      }
      firstPiece = false;
      run.proseTail = (run.proseTail ?? '').concat(piece).slice(-2);
      run.emit('message', { type: 'assistant', message: { content: [{ type: 'text', text: piece }] } });
    };
    run.flushText = flushText;
    watchdog.kick();
    try {
      const chunks = streamChatCompletion({
        baseUrl: settings.baseUrl,
        key: settings.key,
        body: { model, messages: run.agent.messages, tools: run.tools, ...modelOptions(request.modelParamsJson) },
        signal,
      });
      for await (const chunk of chunks) {
        watchdog.kick();
        const delta = chunk.choices?.[0]?.delta ?? {};
        const prose = typeof delta.content === 'string' ? delta.content : '';
        if (chunk.usage || delta.reasoning_content) flushText();
        if (chunk.usage) this.addUsage(run, chunk.usage);
        if (typeof delta.reasoning_content === 'string' && delta.reasoning_content) {
          run.emit('message', { type: 'thinking', text: delta.reasoning_content });
        }
        if (prose) {
          text += prose;
          pendingText += prose;
          flushScheduled ??= setImmediate(flushText);
        }
        for (const part of Array.isArray(delta.tool_calls) ? delta.tool_calls : []) {
          const index = Number.isInteger(part.index) ? part.index : calls.size;
          const call = calls.get(index) ?? { id: '', name: '', arguments: '' };
          if (part.id) call.id = part.id;
          if (part.function?.name) call.name += part.function.name;
          if (part.function?.arguments) call.arguments += part.function.arguments;
          calls.set(index, call);
        }
      }
    } catch (error) {
      if (stall.signal.aborted && !run.abort.signal.aborted) {
        throw Object.assign(new Error(`the model stream stalled for ${limit} ms`), { code: 'model_stream_stalled' });
      }
      throw error;
    } finally {
      flushText();
      run.flushText = null;
      watchdog.stop();
    }
    const toolCalls = [...calls.values()].map((call, i) => ({ ...call, id: call.id || `call_${run.events.length}_${i}` }));
    return { text, toolCalls };
  }

  addUsage(run, usage) {
    const step = {
      inputTokens: Number(usage.prompt_tokens) || 0,
      outputTokens: Number(usage.completion_tokens) || 0,
      cacheReadTokens: Number(usage.prompt_tokens_details?.cached_tokens) || 0,
      cacheWriteTokens: 0,
      reasoningTokens: Number(usage.completion_tokens_details?.reasoning_tokens) || 0,
    };
    for (const key of Object.keys(step)) run.usage[key] += step[key];
    run.emit('message', { type: 'usage', usage: step, runId: run.id });
  }

  async runTool(run, call) {
    let args = {};
    try {
      args = call.arguments ? JSON.parse(call.arguments) : {};
    } catch {
      args = {};
    }
    const secrets = run.secrets ?? [];
    const base = { type: 'tool_call', name: call.name, call_id: call.id, args: redactValue(args, secrets) };
    run.emit('message', { ...base, status: 'running' });
    const cwd = run.agent.cwd;
    const output = redactedShellOutput(run, secrets);
    let result;
    try {
      const refusal = toolRefusal(run.tools, call.name, run.mode);
      if (refusal) throw new Error(refusal);
      if (run.mcp?.owns(call.name)) {
        result = await run.mcp.call(call.name, args, run.abort.signal);
      } else {
        switch (call.name) {
          case 'read':
            result = readFileTool(cwd, args);
            break;
          case 'write':
            result = writeFileTool(cwd, args);
            break;
          case 'edit':
            result = editFileTool(cwd, args);
            break;
          case 'run_command':
            result = await runCommandTool(cwd, args, {
              signal: run.abort.signal,
              ...commandTracking(run),
              onOutput: output.push,
            });
            output.flush();
            break;
          case 'orvane_ask':
            result = await askTool(cwd, args, { signal: run.abort.signal });
            break;
          case 'orvane_firebase_services':
          case 'orvane_firebase_deploy':
          case 'orvane_firebase_storage_upload':
            result = await firebaseTool(call.name, cwd, args, { signal: run.abort.signal });
            break;
          default:
            throw new Error(`unknown tool ${call.name}`);
        }
      }
      // What a tool brings back may hold a secret (a command that prints a
      // key file): neither the model, the stream nor the run log sees it.
      result = redactValue(result, secrets);
      const failed = typeof result?.error === 'string';
      run.emit('message', { ...base, status: failed ? 'error' : 'completed', result });
      return result;
    } catch (error) {
      output.flush();
      result = { error: redact(error.message, secrets) };
      run.emit('message', { ...base, status: 'error', result });
      return result;
    }
  }

  follow(runId, afterSeq, onEvent) {
    const run = this.store.runs.get(runId);
    if (!run) {
      // A run of an earlier sidecar process: replay what its log holds.
      const logged = readLoggedEvents(runId);
      if (!logged) return null;
      for (const row of logged) if (row.seq > afterSeq) onEvent(row);
      return () => {};
    }
    for (const row of run.eventsAfter(afterSeq)) onEvent(row);
    if (run.finished) return () => {};
    const listener = (row) => {
      if (row.seq > afterSeq) onEvent(row);
    };
    run.listeners.add(listener);
    return () => run.listeners.delete(listener);
  }

  cancel(runId) {
    const run = this.store.runs.get(runId);
    if (!run || run.finished) return false;
    run.abort.abort();
    this.finish(run, 'cancelled', '');
    return true;
  }

  // Ends every run that is under way, each with `code` and `message`: nobody
  // is left to follow, answer or build on them.
  endEveryRun(code, message) {
    for (const run of [...this.store.runs.values()]) {
      if (run.finished) continue;
      run.abort.abort();
      this.finish(run, 'cancelled', '', { code, message });
    }
  }

  closeAgent(agentId) {
    const agent = this.store.agents.get(agentId);
    if (!agent) return false;
    if (agent.activeRun && !agent.activeRun.finished) this.cancel(agent.activeRun.id);
    this.store.agents.delete(agentId);
    return true;
  }

  probe(runId) {
    const run = this.store.runs.get(runId);
    if (!run) {
      const logged = readLoggedEvents(runId);
      if (!logged) return { notFound: true };
      const done = logged.find((row) => row.event === 'done');
      const terminal = logged.some((row) => row.event === 'done' || row.event === 'error');
      return {
        status: terminal ? (done?.payload?.status ?? 'error') : 'recoverable',
        unfinishedLog: !terminal,
        finished: terminal,
        running: false,
        notFound: false,
        doneJson: done ? JSON.stringify(done.payload) : '',
      };
    }
    return {
      status: run.status,
      unfinishedLog: false,
      finished: run.finished,
      running: !run.finished,
      notFound: false,
      doneJson: run.donePayload ? JSON.stringify(run.donePayload) : '',
    };
  }

  lookupActiveRun(agentId) {
    const agent = this.store.agents.get(agentId);
    if (!agent) return { found: false, pending: false, runId: '' };
    if (agent.pendingSend) return { found: false, pending: true, runId: '' };
    const run = agent.activeRun;
    if (run && !run.finished) return { found: true, pending: false, runId: run.id };
    return { found: false, pending: false, runId: '' };
  }

  async listModels(apiKey) {
    const settings = endpointSettings(apiKey);
    let ids = [];
    if (settings.baseUrl) {
      try {
        ids = await listEndpointModels({ baseUrl: settings.baseUrl, key: settings.key, signal: AbortSignal.timeout(10_000) });
      } catch (error) {
        log(`AgentHost.listModels: ${redact(error.message, [settings.key])}`);
      }
    }
    if (ids.length === 0 && settings.model) ids = [settings.model];
    return ids.map((id) => ({ id, parameters: [] }));
  }

  indexWorkspace(cwd, respectIgnore) {
    if (!path.isAbsolute(cwd || '') || !fs.existsSync(cwd)) throw new RefusedError('cwd must be an existing absolute folder', 'INVALID_ARGUMENT');
    return indexWorkspace(cwd, respectIgnore);
  }
}

// What ties a run's commands to the run: a tag in their environment and the
// process groups they lead, for endCommandsOf.
function commandTracking(run) {
  run.commandTag ??= randomUUID();
  run.commandGroups ??= new Set();
  return { runTag: run.commandTag, onStart: (pid) => run.commandGroups.add(pid) };
}

// A run's commands end with it, with whatever they started (setsid included).
function endCommandsOf(run) {
  if (!run.commandTag) return;
  try {
    endRunProcesses(run.commandTag, run.commandGroups);
  } catch (error) {
    log(`AgentHost: ending the commands of run ${run.id} failed: ${error.message}`);
  }
}

// A command's streamed output as shell_output_delta events with the known
// secrets taken out, also when one is cut between two chunks.
function redactedShellOutput(run, secrets) {
  const redactors = new Map();
  const emit = (text, stream) => {
    if (text) run.emit('message', { type: 'shell_output_delta', text, stream });
  };
  return {
    push: (text, stream) => {
      if (!redactors.has(stream)) redactors.set(stream, new StreamRedactor(secrets));
      emit(redactors.get(stream).push(text), stream);
    },
    flush: () => {
      for (const [stream, redactor] of redactors) emit(redactor.flush(), stream);
      redactors.clear();
    },
  };
}
