// The agent-turn benchmark's peer: the minimal agent loop a user would write
// on the openai client. It streams each step from the chat-completions
// endpoint, gathers the step's text and tool calls, runs each `read` call on
// the project folder (the path resolved inside the folder, the file checked
// and read, its result encoded as the tool's answer) and sends the whole
// history again until a step calls no tool. Nothing is shown or logged.
//
// Usage: node agent_loop.mjs BASE_URL PROJECT_FOLDER MESSAGE
// Prints one JSON line: {"ms", "cpuMs", "requests", "toolCalls", "textChars"};
// the time (and the process's processor time) runs from the first request to
// the end of the last step (the client is made before). Exits 3 with a
// message when the client is not installed.

import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const installed = path.join(here, '..', '..', '..', '.cache', 'bench_agent_loop', 'package.json');
if (!fs.existsSync(installed)) {
  console.error('the openai client is not installed in .cache/bench_agent_loop (./dev build installs it)');
  process.exit(3);
}
const require = createRequire(installed);
const { OpenAI } = require('openai');

const [baseURL, project, message] = process.argv.slice(2);
const client = new OpenAI({ baseURL, apiKey: 'bench' });
const tools = [
  {
    type: 'function',
    function: {
      name: 'read',
      description: 'Read a text file of the project. Paths are relative to the project folder.',
      parameters: { type: 'object', properties: { path: { type: 'string' } }, required: ['path'] },
    },
  },
];
const readLimit = 256 * 1024;

function read(root, args) {
  const canonicalRoot = fs.realpathSync(root);
  const file = fs.realpathSync(path.resolve(canonicalRoot, String(args.path ?? '')));
  const relative = path.relative(canonicalRoot, file);
  if (!relative || relative.startsWith('..') || path.isAbsolute(relative)) throw new Error(`outside the project: ${args.path}`);
  if (!fs.statSync(file).isFile()) throw new Error(`not a file: ${relative}`);
  const bytes = fs.readFileSync(file);
  return { path: relative, content: bytes.subarray(0, readLimit).toString('utf8'), truncated: bytes.length > readLimit };
}

const messages = [
  { role: 'system', content: 'You are a coding agent working in a project folder. Use the tools to read files.' },
  { role: 'user', content: message },
];
let requests = 0;
let toolCalls = 0;
let textChars = 0;
const start = process.hrtime.bigint();
const cpuAtStart = process.cpuUsage();
for (;;) {
  const stream = await client.chat.completions.create({
    model: 'scripted-model',
    messages,
    tools,
    stream: true,
    stream_options: { include_usage: true },
  });
  requests += 1;
  let text = '';
  const calls = [];
  for await (const chunk of stream) {
    const delta = chunk.choices?.[0]?.delta;
    if (!delta) continue;
    if (delta.content) text += delta.content;
    for (const part of delta.tool_calls ?? []) {
      const call = (calls[part.index] ??= { id: '', name: '', arguments: '' });
      if (part.id) call.id = part.id;
      if (part.function?.name) call.name += part.function.name;
      if (part.function?.arguments) call.arguments += part.function.arguments;
    }
  }
  textChars += text.length;
  messages.push({
    role: 'assistant',
    content: text || null,
    ...(calls.length ? { tool_calls: calls.map((call) => ({ id: call.id, type: 'function', function: { name: call.name, arguments: call.arguments } })) } : {}),
  });
  if (calls.length === 0) break;
  for (const call of calls) {
    toolCalls += 1;
    let result;
    try {
      result = call.name === 'read' ? read(project, JSON.parse(call.arguments || '{}')) : { error: `unknown tool ${call.name}` };
    } catch (error) {
      result = { error: error.message };
    }
    messages.push({ role: 'tool', tool_call_id: call.id, content: JSON.stringify(result) });
  }
}
const ms = Number(process.hrtime.bigint() - start) / 1e6;
const cpu = process.cpuUsage(cpuAtStart);
const cpuMs = (cpu.user + cpu.system) / 1000;
process.stdout.write(`${JSON.stringify({ ms, cpuMs, requests, toolCalls, textChars })}\n`);
