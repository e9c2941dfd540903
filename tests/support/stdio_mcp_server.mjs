#!/usr/bin/env node
// A small MCP server over stdio for the tests: JSON-RPC one message a line,
// answering initialize, tools/list (two tools, over two pages) and tools/call.
// "project_info" answers with the project its environment names
// (FIREBASE_PROJECT) and the folder its "--dir" argument names; "fail" answers
// with a tool error. STDIO_MCP_LOG names a file that gets the server's pid
// ("pid N") and then each method received.
// With STDIO_MCP_SILENT set it reads and never answers.
import fs from 'node:fs';
import readline from 'node:readline';

const dirAt = process.argv.indexOf('--dir');
const dir = dirAt >= 0 ? process.argv[dirAt + 1] : '';
const record = (method) => {
  if (process.env.STDIO_MCP_LOG) fs.appendFileSync(process.env.STDIO_MCP_LOG, `${method}\n`);
};
const answer = (id, result) => process.stdout.write(`${JSON.stringify({ jsonrpc: '2.0', id, result })}\n`);
const tools = [
  { name: 'project_info', description: 'The Firebase project and folder this server serves', inputSchema: { type: 'object', properties: { detail: { type: 'string' } } } },
  { name: 'fail', description: 'Always fails', inputSchema: { type: 'object', properties: {} } },
];

record(`pid ${process.pid}`);
process.stderr.write('stdio MCP server ready\n');
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  let message;
  try {
    message = JSON.parse(line);
  } catch {
    return;
  }
  record(message.method);
  if (process.env.STDIO_MCP_SILENT || message.id === undefined) return;
  switch (message.method) {
    case 'initialize':
      // A log line on stdout that is not JSON-RPC, as some servers print.
      process.stdout.write('starting up\n');
      return answer(message.id, { protocolVersion: message.params.protocolVersion, capabilities: { tools: {} }, serverInfo: { name: 'stdio-test', version: '1' } });
    case 'tools/list':
      return message.params?.cursor === 'page-2' ? answer(message.id, { tools: tools.slice(1) }) : answer(message.id, { tools: tools.slice(0, 1), nextCursor: 'page-2' });
    case 'tools/call':
      if (message.params.name === 'fail') return answer(message.id, { isError: true, content: [{ type: 'text', text: 'it failed' }] });
      return answer(message.id, { content: [{ type: 'text', text: `project ${process.env.FIREBASE_PROJECT ?? ''} in ${dir} (${message.params.arguments?.detail ?? ''})` }] });
    default:
      return process.stdout.write(`${JSON.stringify({ jsonrpc: '2.0', id: message.id, error: { code: -32601, message: 'no such method' } })}\n`);
  }
});
