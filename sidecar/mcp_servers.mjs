// The MCP servers a run is given (StartTurn's mcpServersJson: a name for each,
// with its command, arguments and environment): each is started over stdio
// and spoken to in JSON-RPC, one message a line. The run's tools grow by each
// server's tools (tools/list after initialize), named mcp__<server>__<tool>
// for the model; a call of one goes to its server as tools/call. The servers
// end with the run.
import { spawn } from 'node:child_process';
import { RUN_TAG_ENV } from './run_process_sweep.mjs';
import { SECRET_ENV } from './run_token_verify.mjs';

export const MCP_PROTOCOL_VERSION = '2024-11-05';
const CLIENT_INFO = { name: 'orvane-agent-sidecar', version: '1' };
// How long a server may take to start and list its tools, and to answer a call.
export function mcpStartMs() {
  return Number(process.env.ORVANE_MCP_START_MS) || 60_000;
}
function callMs() {
  return Number(process.env.ORVANE_MCP_CALL_MS) || 300_000;
}
// The model's function names: letters, digits, "_" and "-", at most 64.
const NAME_LIMIT = 64;

export function mcpToolName(server, tool) {
  const clean = (text) => String(text).replace(/[^A-Za-z0-9_-]/g, '_');
  return `mcp__${clean(server)}__${clean(tool)}`.slice(0, NAME_LIMIT);
}

// The servers of a request: only entries with a command (a text) and, when
// present, arguments that are texts and an environment of texts.
export function mcpServerConfigs(json) {
  let value;
  try {
    value = JSON.parse(json || '{}');
  } catch {
    return [];
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return [];
  const configs = [];
  for (const [name, entry] of Object.entries(value)) {
    const command = typeof entry?.command === 'string' ? entry.command.trim() : '';
    if (!command) continue;
    const args = Array.isArray(entry.args) ? entry.args.filter((arg) => typeof arg === 'string') : [];
    const env = {};
    if (entry.env && typeof entry.env === 'object') {
      for (const [key, text] of Object.entries(entry.env)) if (typeof text === 'string') env[key] = text;
    }
    configs.push({ name, command, args, env, cwd: typeof entry.cwd === 'string' ? entry.cwd : undefined });
  }
  return configs;
}

class McpConnection {
  constructor(config, cwd, runTag) {
    this.name = config.name;
    this.pending = new Map();
    this.nextId = 1;
    this.stderrTail = '';
    this.exited = false;
    const env = { ...process.env, ...config.env };
    for (const name of SECRET_ENV) delete env[name];
    if (runTag) env[RUN_TAG_ENV] = runTag;
    this.child = spawn(config.command, config.args, { cwd: config.cwd || cwd, env, detached: true, stdio: ['pipe', 'pipe', 'pipe'] });
    let buffered = '';
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => {
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, end).trim();
        buffered = buffered.slice(end + 1);
        if (line) this.receive(line);
      }
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (chunk) => {
      this.stderrTail = (this.stderrTail + chunk).slice(-2000);
    });
    this.child.stdin.on('error', () => {});
    const gone = (reason) => {
      if (this.exited) return;
      this.exited = true;
      const tail = this.stderrTail.trim();
      const error = new Error(`MCP server ${this.name} ${reason}${tail ? `: ${tail.split('\n').at(-1)}` : ''}`);
      for (const { reject } of this.pending.values()) reject(error);
      this.pending.clear();
    };
    this.child.on('error', (error) => gone(`could not start (${error.message})`));
    this.child.on('exit', (code, signal) => gone(signal ? `ended by ${signal}` : `exited with code ${code}`));
  }

  receive(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return; // a line that is not JSON-RPC (a log line on the wrong stream)
    }
    if (message?.id === undefined || message.method !== undefined) return; // requests and notifications of the server
    const waiting = this.pending.get(message.id);
    if (!waiting) return;
    this.pending.delete(message.id);
    if (message.error) waiting.reject(new Error(`MCP server ${this.name}: ${message.error.message ?? 'request failed'}`));
    else waiting.resolve(message.result ?? {});
  }

  send(message) {
    if (this.exited) return;
    this.child.stdin.write(`${JSON.stringify({ jsonrpc: '2.0', ...message })}\n`);
  }

  request(method, params, limitMs, signal) {
    if (this.exited) return Promise.reject(new Error(`MCP server ${this.name} is not running`));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`MCP server ${this.name} did not answer ${method} within ${limitMs} ms`));
      }, limitMs);
      const onAbort = () => {
        this.pending.delete(id);
        reject(new Error(`${method} of MCP server ${this.name} was cancelled`));
      };
      signal?.addEventListener('abort', onAbort, { once: true });
      const settle = (fn) => (value) => {
        clearTimeout(timer);
        signal?.removeEventListener('abort', onAbort);
        fn(value);
      };
      this.pending.set(id, { resolve: settle(resolve), reject: settle(reject) });
      this.send({ id, method, params });
    });
  }

  async start(limitMs) {
    await this.request('initialize', { protocolVersion: MCP_PROTOCOL_VERSION, capabilities: {}, clientInfo: CLIENT_INFO }, limitMs);
    this.send({ method: 'notifications/initialized' });
    const tools = [];
    let cursor;
    do {
      const page = await this.request('tools/list', cursor ? { cursor } : {}, limitMs);
      for (const tool of Array.isArray(page.tools) ? page.tools : []) if (typeof tool?.name === 'string' && tool.name) tools.push(tool);
      cursor = typeof page.nextCursor === 'string' && page.nextCursor ? page.nextCursor : undefined;
    } while (cursor);
    return tools;
  }

  close() {
    if (this.exited) return;
    try {
      this.child.stdin.end();
      process.kill(-this.child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
}

// Starts every server of `json` for a run in `cwd`; a server that does not
// start or list its tools in time is left out and reported. Resolves with the
// tools for the model, each server's status, `owns(name)`, `call(name, args,
// signal)` and `close()`.
export async function startMcpServers(json, { cwd, runTag, log = () => {} } = {}) {
  const configs = mcpServerConfigs(json);
  const connections = [];
  const byTool = new Map();
  const definitions = [];
  const statuses = [];
  await Promise.all(configs.map(async (config) => {
    const connection = new McpConnection(config, cwd, runTag);
    connections.push(connection);
    try {
      const tools = await connection.start(mcpStartMs());
      const names = [];
      for (const tool of tools) {
        const name = mcpToolName(config.name, tool.name);
        if (byTool.has(name)) continue;
        byTool.set(name, { connection, tool: tool.name });
        names.push(name);
        const parameters = tool.inputSchema && typeof tool.inputSchema === 'object' ? tool.inputSchema : { type: 'object', properties: {} };
        definitions.push({ type: 'function', function: { name, description: String(tool.description ?? ''), parameters } });
      }
      statuses.push({ name: config.name, status: 'connected', tools: names });
    } catch (error) {
      connection.close();
      log(`MCP server ${config.name}: ${error.message}`);
      statuses.push({ name: config.name, status: 'failed', error: error.message });
    }
  }));
  statuses.sort((a, b) => a.name.localeCompare(b.name));
  definitions.sort((a, b) => a.function.name.localeCompare(b.function.name));
  return {
    tools: definitions,
    statuses,
    owns: (name) => byTool.has(name),
    async call(name, args, signal) {
      const { connection, tool } = byTool.get(name);
      const result = await connection.request('tools/call', { name: tool, arguments: args ?? {} }, callMs(), signal);
      const content = Array.isArray(result.content) ? result.content : [];
      const text = content.filter((part) => part?.type === 'text').map((part) => part.text).join('\n');
      if (result.isError) return { error: text || `${tool} failed` };
      return { content: text, ...(result.structuredContent ? { structured: result.structuredContent } : {}) };
    },
    close() {
      for (const connection of connections) connection.close();
    },
  };
}
