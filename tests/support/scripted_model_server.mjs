// A scripted chat-completions endpoint on 127.0.0.1 for tests: each POST to
// /v1/chat/completions answers the next step of the script as a server-sent
// event stream. A step: { text, reasoning, toolCalls: [{ name, arguments }],
// usage: { prompt_tokens, completion_tokens, ... }, stallMs (pause before
// the stream, or forever with -1), holdMs (a pause after the text, before
// the tool calls and the stream's end, or forever with -1), holdUntil (a
// file's path: the same pause, until that file exists; an empty chunk every
// few seconds keeps the stream alive meanwhile), drop (end the
// connection mid-stream), status (an HTTP error status), chunkChars (send
// the text in pieces of at most this many characters) }. GET /v1/models lists `models`; GET
// /v1/requests lists each completion request as { authorization, messages
// (how many), startedAt, endedAt (ms since the epoch; null while it streams),
// finished (false when the connection closed first), rejected (the reason a
// malformed history was refused, else null), lastToolResult (the content of
// the request's last message when it is a tool's result, else null), model
// (the model the request names), system (the text of its system messages),
// lastUserText (the text of its last user message) }.
// Like a strict OpenAI-compatible endpoint, it answers HTTP 400 to a history
// it cannot take (see historyProblem); such a request uses up no step.
// As a program: node scripted_model_server.mjs SCRIPT.json -> prints the port.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROLES = new Set(['system', 'user', 'assistant', 'tool']);

// Why a strict endpoint would refuse these chat messages, or null when it
// takes them: every tool call of an assistant message is answered exactly
// once, in the order of the calls, by the tool messages right after it; a
// tool message answers only such a call; an assistant message without tool
// calls has content.
export function historyProblem(messages) {
  if (!Array.isArray(messages) || messages.length === 0) return 'messages must be a non-empty array';
  let open = [];
  for (const [at, message] of messages.entries()) {
    const where = `messages[${at}]`;
    if (!message || typeof message !== 'object' || !ROLES.has(message.role)) return `${where}: unknown role`;
    if (message.role === 'tool') {
      if (typeof message.tool_call_id !== 'string' || typeof message.content !== 'string') return `${where}: a tool message needs tool_call_id and text content`;
      if (open.length === 0) return `${where}: messages with role 'tool' must be a response to a preceding message with 'tool_calls'`;
      if (message.tool_call_id !== open[0]) return `${where}: answers ${message.tool_call_id} where ${open[0]} is due`;
      open.shift();
      continue;
    }
    if (open.length > 0) return `${where}: an assistant message with 'tool_calls' must be followed by tool messages responding to each 'tool_call_id' (missing: ${open.join(', ')})`;
    if (message.role !== 'assistant') continue;
    const calls = message.tool_calls;
    if (calls === undefined || (Array.isArray(calls) && calls.length === 0)) {
      if (message.content === null || message.content === undefined) return `${where}: an assistant message needs content or tool_calls`;
      continue;
    }
    if (!Array.isArray(calls)) return `${where}: tool_calls must be an array`;
    for (const call of calls) {
      if (typeof call?.id !== 'string' || !call.id || call.type !== 'function' || typeof call.function?.name !== 'string' || typeof call.function?.arguments !== 'string') {
        return `${where}: a tool call needs an id, type 'function', a name and text arguments`;
      }
    }
    open = calls.map((call) => call.id);
    if (new Set(open).size !== open.length) return `${where}: duplicate tool call ids`;
  }
  if (open.length > 0) return `the last assistant message's tool calls are unanswered (missing: ${open.join(', ')})`;
  return null;
}

export async function startScriptedModelServer({ steps = [], models = ['scripted-model'] } = {}) {
  const requests = [];
  let next = 0;
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    // The body is decoded once it is whole: a character split between two
    // reads stays one character.
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', async () => {
      const body = Buffer.concat(chunks).toString('utf8');
      if (request.method === 'GET' && request.url === '/v1/requests') {
        response.writeHead(200, { 'content-type': 'application/json' });
        response.end(JSON.stringify(requests.map(({ body: sent, ...rest }) => {
          const last = sent?.messages?.at(-1);
          const lastToolResult = last?.role === 'tool' ? last.content ?? null : null;
          const textOf = (message) => (typeof message?.content === 'string' ? message.content
            : Array.isArray(message?.content) ? message.content.map((part) => part?.text ?? '').join('') : '');
          const all = Array.isArray(sent?.messages) ? sent.messages : [];
          const system = all.filter((message) => message?.role === 'system').map(textOf).join('\n');
          const lastUserText = textOf(all.filter((message) => message?.role === 'user').at(-1));
          return { ...rest, messages: all.length, lastToolResult, model: sent?.model ?? null, system, lastUserText };
        })));
        return;
      }
      if (request.method === 'GET' && request.url === '/v1/models') {
        response.writeHead(200, { 'content-type': 'application/json' });
        response.end(JSON.stringify({ object: 'list', data: models.map((id) => ({ id, object: 'model' })) }));
        return;
      }
      if (request.method !== 'POST' || request.url !== '/v1/chat/completions') {
        response.writeHead(404).end();
        return;
      }
      let parsed = null;
      try {
        parsed = JSON.parse(body);
      } catch {
        // recorded as null
      }
      const record = { body: parsed, authorization: request.headers.authorization ?? '', startedAt: Date.now(), endedAt: null, finished: false, rejected: null };
      requests.push(record);
      response.on('close', () => {
        record.endedAt = Date.now();
      });
      record.rejected = historyProblem(parsed?.messages);
      if (record.rejected) {
        response.writeHead(400, { 'content-type': 'application/json' });
        response.end(JSON.stringify({ error: { message: record.rejected, type: 'invalid_request_error', code: null } }));
        return;
      }
      const step = steps[Math.min(next, steps.length - 1)] ?? { text: 'done' };
      next += 1;
      if (step.status) {
        response.writeHead(step.status, { 'content-type': 'application/json' });
        response.end(JSON.stringify({ error: { message: 'scripted failure' } }));
        return;
      }
      response.writeHead(200, { 'content-type': 'text/event-stream' });
      const send = (chunk) => response.write(`data: ${JSON.stringify(chunk)}\n\n`);
      const choice = (delta, finish = null) => ({ id: 'c', object: 'chat.completion.chunk', choices: [{ index: 0, delta, finish_reason: finish }] });
      send(choice({ role: 'assistant' }));
      if (step.stallMs === -1) return; // silent until the client gives up
      if (step.stallMs) await new Promise((resolve) => setTimeout(resolve, step.stallMs));
      if (step.reasoning) send(choice({ reasoning_content: step.reasoning }));
      if (step.text && step.chunkChars > 0) {
        for (let at = 0; at < step.text.length; at += step.chunkChars) send(choice({ content: step.text.slice(at, at + step.chunkChars) }));
      } else if (step.text) {
        const half = Math.ceil(step.text.length / 2);
        send(choice({ content: step.text.slice(0, half) }));
        if (step.drop) {
          // let what was written reach the client, then cut the connection
          await new Promise((resolve) => setTimeout(resolve, 50));
          response.socket.destroy();
          return;
        }
        send(choice({ content: step.text.slice(half) }));
      }
      if (step.holdMs === -1) return; // the text alone, until the client gives up
      if (step.holdMs) await new Promise((resolve) => setTimeout(resolve, step.holdMs));
      if (step.holdUntil) {
        let quiet = 0;
        while (!fs.existsSync(step.holdUntil) && !response.destroyed && response.socket && !response.socket.destroyed) {
          await new Promise((resolve) => setTimeout(resolve, 50));
          quiet += 50;
          if (quiet >= 5000) {
            send(choice({}));
            quiet = 0;
          }
        }
      }
      (step.toolCalls ?? []).forEach((call, index) => {
        const args = typeof call.arguments === 'string' ? call.arguments : JSON.stringify(call.arguments ?? {});
        send(choice({ tool_calls: [{ index, id: `call_${next}_${index}`, type: 'function', function: { name: call.name, arguments: args.slice(0, 5) } }] }));
        send(choice({ tool_calls: [{ index, function: { arguments: args.slice(5) } }] }));
      });
      send(choice({}, step.toolCalls?.length ? 'tool_calls' : 'stop'));
      if (step.usage) send({ id: 'c', object: 'chat.completion.chunk', choices: [], usage: step.usage });
      record.finished = true;
      response.end('data: [DONE]\n\n');
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    baseUrl: `http://127.0.0.1:${port}/v1`,
    requests,
    close: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const script = process.argv[2] ? JSON.parse(fs.readFileSync(process.argv[2], 'utf8')) : {};
  startScriptedModelServer(script).then(({ port }) => process.stdout.write(`${port}\n`));
}
