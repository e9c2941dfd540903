import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { TOKEN, clientFor, logLines, sidecarWith, turn } from './helpers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

test('a turn streams numbered events ending in done, and its log equals the stream', async () => {
  const s = await sidecarWith([
    { toolCalls: [{ name: 'write', arguments: { path: 'lib/a.txt', content: 'hello' } }], usage: { prompt_tokens: 10, completion_tokens: 3 } },
    { text: 'Wrote the file.', usage: { prompt_tokens: 20, completion_tokens: 4, prompt_tokens_details: { cached_tokens: 5 } } },
  ]);
  try {
    const { runId, agentId } = await s.client.startTurn(turn(s.project, { apiKey: 'turn-key' }));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    assert.deepEqual(events.map((e) => e.seq), events.map((_, i) => i + 1));
    assert.equal(events[0].event, 'agent');
    assert.equal(events[0].payload.agentId, agentId);
    assert.equal(events[1].payload.runId, runId);
    const done = events.at(-1);
    assert.equal(done.event, 'done');
    assert.equal(done.payload.status, 'finished');
    assert.equal(done.payload.result, 'Wrote the file.');
    assert.deepEqual(done.payload.usage, { inputTokens: 30, outputTokens: 7, cacheReadTokens: 5, cacheWriteTokens: 0, reasoningTokens: 0 });
    const usages = events.filter((e) => e.payload.type === 'usage').map((e) => e.payload.usage.inputTokens);
    assert.deepEqual(usages, [10, 20]);
    assert.equal(fs.readFileSync(path.join(s.project, 'lib/a.txt'), 'utf8'), 'hello');
    assert.deepEqual(logLines(s.home, runId), events);
    assert.equal(s.model.requests[0].authorization, 'Bearer turn-key', 'the turn key is the endpoint key');

    const later = await s.client.followRun({ runId, afterSeq: 3 });
    assert.deepEqual(later.map((e) => e.seq), events.slice(3).map((e) => e.seq));
    const mode = fs.statSync(path.join(s.home, '.orvane', 'cursor-run-logs')).mode & 0o777;
    assert.equal(mode, 0o700);

    // After a restart the run is known only from its log.
    s.agentHost.store.runs.clear();
    const replay = await s.client.followRun({ runId, afterSeq: 2 });
    assert.deepEqual(replay, events.slice(2));
    const probe = await s.client.probeRun({ runId });
    assert.equal(probe.finished, true);
    assert.equal(JSON.parse(probe.doneJson).status, 'finished');
    const lines = fs.readFileSync(path.join(s.home, '.orvane', 'cursor-run-logs', `${runId}.jsonl`), 'utf8').split('\n');
    fs.writeFileSync(path.join(s.home, '.orvane', 'cursor-run-logs', `${runId}.jsonl`), lines.slice(0, 3).join('\n'));
    const unfinished = await s.client.probeRun({ runId });
    assert.equal(unfinished.unfinishedLog, true);
    assert.equal(unfinished.status, 'recoverable');
  } finally {
    await s.close();
  }
});

test('prose streamed a character at a time comes out whole, in order, in fewer events, before its usage', async () => {
  const text = 'The page now greets returning visitors. '.repeat(5);
  const s = await sidecarWith([{ text, chunkChars: 1, reasoning: 'thinking first', usage: { prompt_tokens: 5, completion_tokens: 7 } }]);
  try {
    const { runId } = await s.client.startTurn(turn(s.project));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    const types = events.map((e) => e.payload.type ?? e.event);
    const prose = events.filter((e) => e.payload.type === 'assistant').map((e) => e.payload.message.content[0].text);
    assert.equal(prose.join(''), text);
    assert.ok(prose.length < text.length, `${prose.length} events for ${text.length} pieces`);
    assert.ok(types.indexOf('thinking') < types.indexOf('assistant'));
    assert.ok(types.lastIndexOf('assistant') < types.indexOf('usage'));
    assert.equal(events.at(-1).payload.result, text);
  } finally {
    await s.close();
  }
});

test('StartTurn is idempotent per key and refuses a busy agent unless forced', async () => {
  const s = await sidecarWith([{ stallMs: -1 }]);
  try {
    const first = await s.client.startTurn(turn(s.project, { idempotencyKey: 'k1' }));
    const again = await s.client.startTurn(turn(s.project, { idempotencyKey: 'k1' }));
    assert.deepEqual(again, first);
    assert.equal(s.agentHost.store.runs.size, 1);
    assert.deepEqual(await s.client.lookupActiveRun({ agentId: first.agentId }), { found: true, pending: false, runId: first.runId });
    assert.equal((await s.client.health()).activeRuns, 1);

    await assert.rejects(s.client.startTurn(turn(s.project, { agentId: first.agentId, idempotencyKey: 'k2' })), /already has active run/);
    const forced = await s.client.startTurn(turn(s.project, { agentId: first.agentId, idempotencyKey: 'k3', force: true }));
    assert.notEqual(forced.runId, first.runId);
    const probe = await s.client.probeRun({ runId: first.runId });
    assert.equal(probe.finished, true);
    assert.equal(JSON.parse(probe.doneJson).status, 'cancelled');

    assert.deepEqual(await s.client.cancelRun({ runId: forced.runId }), { ok: true });
    assert.deepEqual(await s.client.cancelRun({ runId: forced.runId }), { ok: false });
    assert.equal((await s.client.probeRun({ runId: 'nope' })).notFound, true);
    assert.deepEqual(await s.client.closeAgent({ agentId: first.agentId }), { ok: true });
    assert.deepEqual(await s.client.lookupActiveRun({ agentId: first.agentId }), { found: false, pending: false, runId: '' });
  } finally {
    await s.close();
  }
});

test('models, workspace index, endpoint failures and the launch token', async () => {
  const s = await sidecarWith([{ status: 500 }]);
  try {
    const models = JSON.parse((await s.client.listModels({ apiKey: '' })).modelsJson);
    assert.deepEqual(models, { models: [{ id: 'scripted-model', parameters: [] }] });

    fs.mkdirSync(path.join(s.project, 'lib'));
    fs.mkdirSync(path.join(s.project, 'ignored'));
    fs.writeFileSync(path.join(s.project, 'lib', 'main.dart'), 'class A {}\nvoid main() {}\nenum B { x }\n');
    fs.writeFileSync(path.join(s.project, 'ignored', 'x.dart'), 'class C {}\n');
    fs.writeFileSync(path.join(s.project, '.gitignore'), 'ignored/\n');
    const all = await s.client.indexWorkspace({ cwd: s.project, respectIgnore: false });
    const kept = await s.client.indexWorkspace({ cwd: s.project, respectIgnore: true });
    assert.deepEqual(kept, { fileCount: 2, symbolEntryCount: 2 });
    assert.equal(all.fileCount, 3);

    const { runId } = await s.client.startTurn(turn(s.project));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    const done = events.at(-1);
    assert.equal(done.payload.status, 'error');
    assert.equal(done.payload.error.code, 'model_endpoint_error');

    const stranger = clientFor(s.port, 'wrong');
    await assert.rejects(stranger.health(), (error) => error.code === 16);
    stranger.close();
    const anonymous = clientFor(s.port, '');
    await assert.rejects(anonymous.health(), (error) => error.code === 16);
    anonymous.close();
  } finally {
    await s.close();
  }
});

test('the program listens on loopback only and answers Health', async () => {
  const free = await new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
  const script = path.join(here, '..', 'grpc_server.mjs');
  const refused = spawn(process.execPath, [script], { env: { ...process.env, CURSOR_SIDECAR_GRPC_HOST: '0.0.0.0', ORVANE_SIDECAR_LAUNCH_TOKEN: TOKEN } });
  assert.equal(await new Promise((resolve) => refused.on('exit', resolve)), 2);
  const noToken = spawn(process.execPath, [script], { env: { ...process.env, CURSOR_SIDECAR_GRPC_PORT: String(free), ORVANE_SIDECAR_LAUNCH_TOKEN: '' } });
  assert.equal(await new Promise((resolve) => noToken.on('exit', resolve)), 2);

  const child = spawn(process.execPath, [script], {
    env: { ...process.env, CURSOR_SIDECAR_GRPC_PORT: String(free), ORVANE_SIDECAR_LAUNCH_TOKEN: TOKEN },
  });
  try {
    await new Promise((resolve) => child.stdout.once('data', resolve));
    const client = clientFor(free);
    const health = await client.health();
    assert.equal(health.version, '2.0.17');
    assert.equal(health.activeRuns, 0);
    client.close();
  } finally {
    child.kill('SIGKILL');
  }
});
