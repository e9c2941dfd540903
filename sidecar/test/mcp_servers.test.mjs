import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { mcpServerConfigs, mcpToolName } from '../mcp_servers.mjs';
import { sidecarWith, turn } from './helpers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SERVER = path.join(here, '..', '..', 'tests', 'support', 'stdio_mcp_server.mjs');

function servers(project, log, extra = {}) {
  return JSON.stringify({
    'orvane-firebase': { command: process.execPath, args: [SERVER, 'mcp', '--dir', project], env: { FIREBASE_PROJECT: 'shop-live', STDIO_MCP_LOG: log } },
    ...extra,
  });
}

test('a run starts its MCP servers, lists their tools, calls one and stops them at its end', async () => {
  const steps = [
    { toolCalls: [
      { name: 'mcp__orvane-firebase__project_info', arguments: { detail: 'rules' } },
      { name: 'mcp__orvane-firebase__fail', arguments: {} },
    ] },
    { text: 'done' },
    { text: 'planned' },
  ];
  const s = await sidecarWith(steps);
  const log = path.join(s.home, 'mcp.log');
  try {
    // A server that cannot start is reported and left out; the run goes on.
    const mcpServersJson = servers(s.project, log, { broken: { command: path.join(s.home, 'no-such-server') }, ignored: { args: ['x'] } });
    const { runId } = await s.client.startTurn(turn(s.project, { mcpServersJson, keepAgent: false }));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    assert.equal(events.at(-1).payload.status, 'finished', JSON.stringify(events.at(-1).payload));
    const system = events.find((e) => e.payload.type === 'system').payload;
    const offered = s.model.requests[0].body.tools.map((tool) => tool.function.name);
    assert.deepEqual(system.tools, offered);
    assert.deepEqual(offered.slice(-2), ['mcp__orvane-firebase__fail', 'mcp__orvane-firebase__project_info']);
    assert.equal(s.model.requests[0].body.tools.at(-1).function.description, 'The Firebase project and folder this server serves');
    assert.deepEqual(system.mcp_servers.map(({ name, status }) => [name, status]), [['broken', 'failed'], ['orvane-firebase', 'connected']]);
    assert.match(system.mcp_servers[0].error, /could not start/);

    const results = events.filter((e) => e.payload.type === 'tool_call' && e.payload.status !== 'running').map((e) => e.payload);
    assert.deepEqual(results.map((r) => [r.status, r.result]), [
      ['completed', { content: `project shop-live in ${s.project} (rules)` }],
      ['error', { error: 'it failed' }],
    ]);
    const answers = s.model.requests[1].body.messages.filter((m) => m.role === 'tool').map((m) => JSON.parse(m.content));
    assert.deepEqual(answers, results.map((r) => r.result));
    const [started, ...methods] = fs.readFileSync(log, 'utf8').trim().split('\n');
    assert.deepEqual(methods, ['initialize', 'notifications/initialized', 'tools/list', 'tools/list', 'tools/call', 'tools/call']);
    const pid = Number(started.replace('pid ', ''));
    const alive = () => {
      try {
        process.kill(pid, 0);
        return true;
      } catch {
        return false;
      }
    };
    for (let waited = 0; waited < 10_000 && alive(); waited += 50) await new Promise((r) => setTimeout(r, 50));
    assert.equal(alive(), false, 'the server is stopped when the run ends');

    // An ask turn only reads: its servers are not started.
    fs.rmSync(log);
    const ask = await s.client.startTurn(turn(s.project, { mcpServersJson, mode: 'ask', keepAgent: false }));
    const asked = await s.client.followRun({ runId: ask.runId, afterSeq: 0 });
    assert.deepEqual(asked.find((e) => e.payload.type === 'system').payload.tools, ['read', 'orvane_ask']);
    assert.equal(fs.existsSync(log), false);
  } finally {
    await s.close();
  }
});

test('a server that never answers is given up on and the run goes on', async () => {
  process.env.ORVANE_MCP_START_MS = '500';
  const s = await sidecarWith([{ text: 'done' }]);
  try {
    const mcpServersJson = JSON.stringify({ silent: { command: process.execPath, args: [SERVER], env: { STDIO_MCP_SILENT: '1' } } });
    const { runId } = await s.client.startTurn(turn(s.project, { mcpServersJson, keepAgent: false }));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    assert.equal(events.at(-1).payload.result, 'done');
    const system = events.find((e) => e.payload.type === 'system').payload;
    assert.deepEqual(system.mcp_servers, [{ name: 'silent', status: 'failed', error: 'MCP server silent did not answer initialize within 500 ms' }]);
  } finally {
    delete process.env.ORVANE_MCP_START_MS;
    await s.close();
  }
});

test('server entries and tool names the model can take', () => {
  assert.deepEqual(mcpServerConfigs('not json'), []);
  assert.deepEqual(mcpServerConfigs('[1]'), []);
  assert.deepEqual(mcpServerConfigs(JSON.stringify({ a: { command: ' run ', args: ['x', 2], env: { K: 'v', N: 1 } }, b: {} })),
    [{ name: 'a', command: 'run', args: ['x'], env: { K: 'v' }, cwd: undefined }]);
  assert.equal(mcpToolName('my server', 'get.thing'), 'mcp__my_server__get_thing');
  assert.equal(mcpToolName('s', 'x'.repeat(80)).length, 64);
});
