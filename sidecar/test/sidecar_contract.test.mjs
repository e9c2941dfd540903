import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { TOKEN, clientFor, logLines, programBridge, sidecarWith, turn, withoutNotice } from './helpers.mjs';
import { startScriptedModelServer } from '../../tests/support/scripted_model_server.mjs';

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

test("each step's prose starts a paragraph of its own after an earlier step's", async () => {
  const s = await sidecarWith([
    { text: 'Reading the page first.', toolCalls: [{ name: 'read', arguments: { path: 'README.md' } }] },
    { text: 'One line.\n', toolCalls: [{ name: 'read', arguments: { path: 'README.md' } }] },
    { text: '## Done' },
  ]);
  try {
    fs.writeFileSync(path.join(s.project, 'README.md'), 'hello\n');
    const { runId } = await s.client.startTurn(turn(s.project));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    const prose = events.filter((e) => e.payload.type === 'assistant').map((e) => e.payload.message.content[0].text);
    assert.equal(prose.join(''), 'Reading the page first.\n\nOne line.\n\n## Done');
    assert.equal(events.at(-1).payload.result, '## Done');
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

    // Without an endpoint the turn says which settings choose one.
    delete process.env.ORVANE_MODEL_ENDPOINT_BASE_URL;
    const unset = await s.client.startTurn(turn(s.project));
    const failed = (await s.client.followRun({ runId: unset.runId, afterSeq: 0 })).at(-1).payload;
    assert.equal(failed.error.code, 'model_endpoint_missing');
    for (const setting of ['modelEndpointBaseUrl', 'modelName', 'modelApiKey']) assert.match(failed.error.message, new RegExp(setting));
    assert.equal(s.model.requests.length, 1, 'nothing is sent anywhere');

    const stranger = clientFor(s.socketPath, 'wrong');
    await assert.rejects(stranger.health(), (error) => error.code === 16);
    stranger.close();
    const anonymous = clientFor(s.socketPath, '');
    await assert.rejects(anonymous.health(), (error) => error.code === 16);
    anonymous.close();
  } finally {
    await s.close();
  }
});

// The program as the desktop program starts it: its socket in a private
// folder, its secrets on standard input only, and that input held open.
function startProgram({ socketPath, env = {}, secrets }) {
  const child = spawn(process.execPath, [path.join(here, '..', 'grpc_server.mjs')], {
    env: { ...process.env, CURSOR_SIDECAR_GRPC_SOCKET: socketPath, ...env },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let said = '';
  child.stdout.on('data', (chunk) => (said += chunk));
  child.stderr.on('data', (chunk) => (said += chunk));
  if (secrets === undefined) child.stdin.end('');
  else child.stdin.write(`${JSON.stringify(secrets)}\n`);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const listening = new Promise((resolve, reject) => {
    child.stdout.on('data', () => said.includes('listening') && resolve());
    exited.then((code) => reject(new Error(`exited ${code}: ${said}`)));
  });
  listening.catch(() => {}); // awaited only where the program should start
  return { child, exited, listening, said: () => said };
}

test('the program listens only on its socket in a private folder and takes its secrets from its input', async () => {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-program-'));
  const open = path.join(runtime, 'open');
  fs.mkdirSync(open, { mode: 0o755 });
  fs.chmodSync(open, 0o755);
  const socketPath = path.join(runtime, 'agent.sock');
  try {
    const refusals = [
      { name: 'a folder others may enter', run: { socketPath: path.join(open, 'agent.sock'), secrets: { launchToken: TOKEN } }, says: /only we may enter/ },
      { name: 'no secrets on the input', run: { socketPath }, says: /no launch token on standard input/ },
      { name: 'secrets without a token', run: { socketPath, secrets: { runSecret: 'abcd' } }, says: /no launch token/ },
      { name: 'a token in the environment only', run: { socketPath, env: { ORVANE_SIDECAR_LAUNCH_TOKEN: TOKEN } }, says: /no launch token/ },
    ];
    for (const { name, run, says } of refusals) {
      const program = startProgram(run);
      assert.equal(await program.exited, 2, name);
      assert.match(program.said(), says, name);
    }
    // A socket left behind by a sidecar that ended is taken over.
    const stale = net.createServer().listen(socketPath);
    await new Promise((resolve) => stale.once('listening', resolve));
    const busy = startProgram({ socketPath, secrets: { launchToken: TOKEN } });
    assert.equal(await busy.exited, 2);
    assert.match(busy.said(), /is in use by another program/);
    await new Promise((resolve) => stale.close(resolve));
    fs.writeFileSync(path.join(runtime, 'placeholder'), '');
    if (!fs.existsSync(socketPath)) fs.symlinkSync(path.join(runtime, 'placeholder'), socketPath);
    const notSocket = startProgram({ socketPath, secrets: { launchToken: TOKEN } });
    assert.equal(await notSocket.exited, 2);
    assert.match(notSocket.said(), /is not a socket/);
    fs.rmSync(socketPath);

    const program = startProgram({ socketPath, secrets: { launchToken: TOKEN } });
    try {
      await program.listening;
      assert.equal((fs.statSync(runtime).mode & 0o777), 0o700);
      const client = clientFor(socketPath);
      const health = await client.health();
      assert.equal(health.version, JSON.parse(fs.readFileSync(path.join(here, '..', 'package.json'), 'utf8')).version);
      assert.equal(health.activeRuns, 0);
      client.close();
    } finally {
      program.child.kill('SIGKILL');
    }
  } finally {
    fs.rmSync(runtime, { recursive: true, force: true });
  }
});

// The secrets never reach a command: not through the environment (ours has
// none), not from the sidecar's memory or the program's settings (the
// sandbox shows neither), and what a command prints of a project file holding
// them, plainly or as an encoded copy, is taken out before the model, the
// stream or the log sees it.
test("a command reads none of the sidecar's secrets, neither plain nor as an encoded copy", async () => {
  const secrets = { launchToken: 'launch-token-5d1e8a', runSecret: 'run-secret-7f3a90', modelApiKey: 'model-key-9c2e41-0a7d' };
  const encoded = [
    Buffer.from(`key=${secrets.modelApiKey}\n`).toString('base64'),
    Buffer.from(`ab${secrets.modelApiKey}`).toString('base64url'),
    Buffer.from(secrets.runSecret + secrets.launchToken).toString('hex'),
  ];
  const model = await startScriptedModelServer({
    steps: [
      { toolCalls: [{ name: 'run_command', arguments: { command: "tr '\\0' '\\n' < /proc/$PPID/environ; cat notes.txt" } }] },
      { toolCalls: [{ name: 'run_command', arguments: { command: 'for part in model-key- 9c2e41-0a7d; do printf %s "$part"; sleep 0.05; done' } }] },
      { toolCalls: [{ name: 'run_command', arguments: { command: 'cat encoded.txt' } }] },
      { text: 'checked' },
    ],
  });
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-home-'));
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-project-'));
  fs.writeFileSync(path.join(project, 'notes.txt'), `key=${secrets.modelApiKey}\nsecret=${secrets.runSecret}\n`);
  fs.writeFileSync(path.join(project, 'encoded.txt'), `${encoded.join('\n')}\n`);
  const bridge = await programBridge(project);
  const socketPath = path.join(home, 'agent.sock');
  const program = startProgram({
    socketPath,
    env: { HOME: home, ORVANE_MODEL_ENDPOINT_BASE_URL: model.baseUrl, ORVANE_MODEL_NAME: 'scripted-model' },
    secrets,
  });
  try {
    await program.listening;
    const client = clientFor(socketPath, secrets.launchToken);
    const { runId } = await client.startTurn(turn(project));
    const events = await client.followRun({ runId, afterSeq: 0 });
    client.close();
    assert.equal(events.at(-1).payload.status, 'finished');
    const results = events.filter((e) => e.payload.type === 'tool_call' && e.payload.status !== 'running').map((e) => withoutNotice(e.payload.result.output));
    assert.match(results[0], /key=\*\*\*\nsecret=\*\*\*\n/);
    assert.equal(results[1], '***\nexit code: 0\n');
    assert.equal(results[2].split('\n').filter((line) => line.includes('***')).length, 3, results[2]);
    const streamed = events.filter((e) => e.payload.type === 'shell_output_delta').map((e) => e.payload.text).join('');
    const seen = [JSON.stringify(events), fs.readFileSync(path.join(home, '.orvane', 'cursor-run-logs', `${runId}.jsonl`), 'utf8'), JSON.stringify(model.requests.map((r) => r.body))];
    for (const text of seen) {
      for (const secret of [...Object.values(secrets), ...encoded]) assert.ok(!text.includes(secret), `${secret} leaked`);
    }
    assert.ok(streamed.includes('***'));
    assert.equal(model.requests[0].authorization, `Bearer ${secrets.modelApiKey}`, 'the key from the input is the endpoint key');
  } finally {
    program.child.kill('SIGKILL');
    await bridge.close();
    await model.close();
    fs.rmSync(home, { recursive: true, force: true });
    fs.rmSync(project, { recursive: true, force: true });
  }
});

// A program killed in the middle of a turn leaves nobody to follow it: its
// end closes the sidecar's input, and the sidecar ends the turn (its command
// and what that started with it, its log with a terminal event) and itself.
test('when the program that started it goes, the sidecar ends its turns and itself', async () => {
  const model = await startScriptedModelServer({
    steps: [{ toolCalls: [{ name: 'run_command', arguments: { command: 'setsid sleep 300.9 >/dev/null 2>&1 & echo started; sleep 300.8' } }] }, { text: 'never asked' }],
  });
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-home-'));
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-project-'));
  const bridge = await programBridge(project);
  const socketPath = path.join(home, 'agent.sock');
  const program = startProgram({
    socketPath,
    env: { HOME: home, ORVANE_MODEL_ENDPOINT_BASE_URL: model.baseUrl, ORVANE_MODEL_NAME: 'scripted-model' },
    secrets: { launchToken: TOKEN },
  });
  const running = (mark) =>
    fs.readdirSync('/proc').some((entry) => {
      try {
        return /^\d+$/.test(entry) && fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').includes(mark);
      } catch {
        return false;
      }
    });
  try {
    await program.listening;
    const client = clientFor(socketPath);
    const { runId } = await client.startTurn(turn(project));
    const logFile = path.join(home, '.orvane', 'cursor-run-logs', `${runId}.jsonl`);
    const until = async (condition, what) => {
      for (const start = Date.now(); !condition(); await new Promise((resolve) => setTimeout(resolve, 25))) {
        if (Date.now() - start > 20_000) assert.fail(`timed out waiting for ${what}`);
      }
    };
    await until(() => fs.existsSync(logFile) && running('300.8') && running('300.9'), 'the command and what it started');
    client.close();
    // What the program's end does to the sidecar's input.
    program.child.stdin.destroy();
    assert.equal(await program.exited, 0);
    const done = logLines(home, runId).at(-1);
    assert.equal(done.event, 'done');
    assert.equal(done.payload.status, 'cancelled');
    assert.equal(done.payload.error.code, 'program_gone');
    await until(() => !running('300.8') && !running('300.9'), 'the end of the command and what it started');
    assert.equal(model.requests.length, 1, 'no model step after the program went');
  } finally {
    program.child.kill('SIGKILL');
    await bridge.close();
    await model.close();
    fs.rmSync(home, { recursive: true, force: true });
    fs.rmSync(project, { recursive: true, force: true });
  }
});
