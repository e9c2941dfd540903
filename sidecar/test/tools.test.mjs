import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { isProtectedCredentialPath, isProtectedFromAi, resolveInside } from '../confidential_asset_guard.mjs';
import { OUTPUT_CAP_BYTES, editFileTool, readFileTool, runCommandTool, writeFileTool } from '../orvane_custom_tools.mjs';
import { logLines, sidecarWith, turn } from './helpers.mjs';

const tempProjects = [];
after(() => {
  for (const dir of tempProjects) fs.rmSync(dir, { recursive: true, force: true });
});

function tempProject() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-tools-'));
  tempProjects.push(dir);
  return dir;
}

test('file tools stay inside the working folder on canonical paths', () => {
  const root = tempProject();
  const outside = tempProject();
  fs.writeFileSync(path.join(outside, 'secret.txt'), 'outside');
  fs.symlinkSync(outside, path.join(root, 'link'));
  fs.mkdirSync(path.join(root, 'src'));
  for (const bad of ['../x', '/etc/passwd', path.join(outside, 'secret.txt'), 'link/secret.txt', 'src/../../x', '', '  ']) {
    assert.throws(() => resolveInside(root, bad), /outside|empty/, bad);
    assert.throws(() => writeFileTool(root, { path: bad, content: 'x' }));
  }
  assert.throws(() => writeFileTool(root, { path: 'link/new.txt', content: 'x' }), /outside/);
  assert.equal(fs.existsSync(path.join(outside, 'new.txt')), false);
  assert.equal(resolveInside(root, path.join(root, 'src', 'a.dart')).relative, 'src/a.dart');

  writeFileTool(root, { path: 'src/a.dart', content: 'one two two' });
  assert.throws(() => editFileTool(root, { path: 'src/a.dart', old_string: 'two', new_string: '2' }), /occurs 2 times/);
  assert.throws(() => editFileTool(root, { path: 'src/a.dart', old_string: 'three', new_string: '3' }), /not found/);
  editFileTool(root, { path: 'src/a.dart', old_string: 'two', new_string: '2', replace_all: true });
  assert.equal(readFileTool(root, { path: 'src/a.dart' }).content, 'one 2 2');
});

test('write and edit report the lines they changed as one unified hunk', () => {
  const root = tempProject();
  const created = writeFileTool(root, { path: 'a.txt', content: 'l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\n' });
  assert.deepEqual([created.linesAdded, created.linesRemoved], [8, 0]);
  assert.match(created.diffString, /^--- a\/a.txt\n\+\+\+ b\/a.txt\n@@ -0,0 \+1,8 @@\n\+l1\n/);
  const edited = editFileTool(root, { path: 'a.txt', old_string: 'l5\n', new_string: 'five\nfive and a half\n' });
  assert.deepEqual([edited.linesAdded, edited.linesRemoved], [2, 1]);
  assert.equal(edited.diffString.split('\n').slice(2).join('\n'), '@@ -2,7 +2,8 @@\n l2\n l3\n l4\n-l5\n+five\n+five and a half\n l6\n l7\n l8');
  const same = writeFileTool(root, { path: 'a.txt', content: fs.readFileSync(path.join(root, 'a.txt'), 'utf8') });
  assert.deepEqual([same.linesAdded, same.linesRemoved, same.diffString], [0, 0, '']);
});

test('read, edit and write refuse credential files, also through a link, and leave them as they were', () => {
  const root = tempProject();
  const table = {
    '.env': true, 'config/.env.production': true, 'lib/firebase_options.dart': true, 'android/app/google-services.json': true,
    'ios/Runner/GoogleService-Info.plist': true, 'android/key.properties': true, 'keys/my-firebase-adminsdk-1.json': true,
    'service_account.json': true, 'upload.JKS': true, 'cert.pem': true, 'lib/main.dart': false, 'env.md': false, 'a/.envrc/x': false,
  };
  for (const [file, protectedPath] of Object.entries(table)) {
    assert.equal(isProtectedCredentialPath(file), protectedPath, file);
  }
  const secret = 'DB_HOST=db\nDB_PASS=hunter2-secret\n';
  fs.writeFileSync(path.join(root, '.env'), secret);
  fs.symlinkSync(path.join(root, '.env'), path.join(root, 'notes.txt'));
  const attempts = [
    ['read', () => readFileTool(root, { path: '.env' }), /reading credential files is not allowed: \.env/],
    ['edit', () => editFileTool(root, { path: '.env', old_string: '\n', new_string: '\n\n', replace_all: true }), /editing credential files is not allowed: \.env/],
    ['write', () => writeFileTool(root, { path: '.env', content: '' }), /writing credential files is not allowed: \.env/],
    ['read through a link', () => readFileTool(root, { path: 'notes.txt' }), /reading credential files/],
    ['edit through a link', () => editFileTool(root, { path: 'notes.txt', old_string: 'DB', new_string: 'X' }), /editing credential files/],
    ['write through a link', () => writeFileTool(root, { path: 'notes.txt', content: 'x' }), /writing credential files/],
  ];
  for (const [name, attempt, refusal] of attempts) {
    let answer = null;
    assert.throws(() => (answer = attempt()), refusal, name);
    assert.equal(answer, null, name);
  }
  assert.equal(fs.readFileSync(path.join(root, '.env'), 'utf8'), secret);
});

// The read tool holds the IDE's whole protection rule (the README and docs
// pages open, then skill material and credentials, then any Markdown file);
// editing and writing refuse only credentials.
test('read refuses every protected file, by its own name or a link to it', () => {
  const root = tempProject();
  const files = {
    'README.md': false, 'docs/guide/intro.md': false, 'lib/main.dart': false,
    'docs/intro.md': true, 'lib/notes.md': true, '.cursor/skills/orvane/tokens.txt': true, 'assets/web_skill/a.txt': true,
  };
  for (const [file, refused] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    fs.writeFileSync(path.join(root, file), 'text');
    assert.equal(isProtectedFromAi(file), refused, file);
    if (refused) assert.throws(() => readFileTool(root, { path: file }), /reading protected files is not allowed/, file);
    else assert.equal(readFileTool(root, { path: file }).content, 'text', file);
  }
  fs.symlinkSync(path.join(root, 'lib/notes.md'), path.join(root, 'lib/view.txt'));
  fs.symlinkSync(path.join(root, 'lib/main.dart'), path.join(root, 'lib/alias.md'));
  assert.throws(() => readFileTool(root, { path: 'lib/view.txt' }), /reading protected files/);
  assert.throws(() => readFileTool(root, { path: 'lib/alias.md' }), /reading protected files/);
  assert.equal(isProtectedFromAi('lib\\Notes.MD'), true);
  writeFileTool(root, { path: 'lib/notes.md', content: 'new' });
  assert.equal(fs.readFileSync(path.join(root, 'lib/notes.md'), 'utf8'), 'new');
});

test('commands run with a time limit and without the sidecar secrets', async () => {
  const root = tempProject();
  process.env.AI_TURN_RUN_SECRET = 'run-secret-value';
  const slow = await runCommandTool(root, { command: 'sleep 30 & wait', timeout_ms: 200 });
  assert.match(slow.error, /timed out/);
  const env = await runCommandTool(root, { command: 'echo "[$AI_TURN_RUN_SECRET]"; pwd' });
  assert.match(env.output, /^\[\]\n/);
  assert.equal(env.output.trim().split('\n')[1], fs.realpathSync(root));
  const failed = await runCommandTool(root, { command: 'echo half; exit 3' });
  assert.deepEqual([failed.error, failed.output], ['exit code 3', 'half\nexit code: 3\n']);
  assert.equal((await runCommandTool(root, { command: 'printf done' })).output, 'done\nexit code: 0\n');
  delete process.env.AI_TURN_RUN_SECRET;
});

// Output past the cap is neither streamed nor returned; one marker line says
// how many bytes were left out. What is streamed is exactly the returned
// output before its exit-code line.
test('command output stops at the cap, on a character boundary, with a marker', async () => {
  const root = tempProject();
  const table = [
    { name: 'ascii, twice the cap', command: `head -c ${OUTPUT_CAP_BYTES * 2} /dev/zero | tr '\\0' a`, bytes: OUTPUT_CAP_BYTES * 2 },
    { name: 'three-byte characters cut inside one', command: `yes € | head -n 30000 | tr -d '\\n'`, bytes: 90_000 },
    { name: 'exactly the cap', command: `head -c ${OUTPUT_CAP_BYTES} /dev/zero | tr '\\0' b`, bytes: OUTPUT_CAP_BYTES },
    { name: 'both streams', command: `head -c ${OUTPUT_CAP_BYTES} /dev/zero | tr '\\0' c; head -c 1000 /dev/zero | tr '\\0' d >&2`, bytes: OUTPUT_CAP_BYTES + 1000 },
  ];
  for (const row of table) {
    const streamed = [];
    const result = await runCommandTool(root, { command: row.command }, { onOutput: (text) => streamed.push(text) });
    const text = streamed.join('');
    const exitLine = `${text.endsWith('\n') ? '' : '\n'}exit code: 0\n`;
    assert.ok(result.output === text + exitLine, `${row.name}: the result is what was streamed`);
    const body = text.replace(/\n?\[output truncated: \d+ bytes left out\]\n$/, '');
    assert.ok(Buffer.byteLength(body) <= OUTPUT_CAP_BYTES && Buffer.byteLength(body) > OUTPUT_CAP_BYTES - 3, row.name);
    assert.equal(body.includes('\uFFFD'), false, row.name);
    const leftOut = row.bytes - Buffer.byteLength(body);
    assert.equal(result.truncated, leftOut > 0, row.name);
    assert.equal(text.endsWith(`[output truncated: ${leftOut} bytes left out]\n`), leftOut > 0, row.name);
  }
});

test('a loud command streams and logs only the capped output', async () => {
  const total = 2_000_000;
  const s = await sidecarWith([{ toolCalls: [{ name: 'run_command', arguments: { command: `head -c ${total} /dev/zero | tr '\\0' z` } }] }, { text: 'done' }]);
  try {
    const { runId } = await s.client.startTurn(turn(s.project));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    const deltas = events.filter((e) => e.payload.type === 'shell_output_delta').map((e) => e.payload.text);
    const streamed = deltas.join('');
    assert.ok(streamed.endsWith(`\n[output truncated: ${total - OUTPUT_CAP_BYTES} bytes left out]\n`));
    assert.ok(Buffer.byteLength(streamed) < OUTPUT_CAP_BYTES + 64);
    const result = events.find((e) => e.payload.type === 'tool_call' && e.payload.status === 'completed').payload.result;
    assert.ok(result.output === `${streamed}exit code: 0\n`, 'the result is what was streamed');
    assert.deepEqual(logLines(s.home, runId), events, 'the log holds what was streamed, no more');
  } finally {
    await s.close();
  }
});

test('CancelRun stops the running command and the model stream', async () => {
  const s = await sidecarWith([{ toolCalls: [{ name: 'run_command', arguments: { command: 'echo started; sleep 30' } }] }, { stallMs: -1 }]);
  try {
    const { runId } = await s.client.startTurn(turn(s.project));
    const following = s.client.followRun({ runId, afterSeq: 0 });
    while (!s.agentHost.store.runs.get(runId).events.some((e) => e.payload.type === 'shell_output_delta')) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.deepEqual(await s.client.cancelRun({ runId }), { ok: true });
    const events = await following;
    assert.equal(events.at(-1).payload.status, 'cancelled');
    const run = s.agentHost.store.runs.get(runId);
    await new Promise((resolve) => setTimeout(resolve, 100));
    const toolEnd = run.events.filter((e) => e.payload.type === 'tool_call').at(-1);
    assert.equal(toolEnd.payload.status, 'running', 'nothing is emitted after the terminal event');
    assert.equal(s.model.requests.length, 1, 'no further model step after the cancel');

    const second = await s.client.startTurn(turn(s.project, { agentId: run.agent.id }));
    await new Promise((resolve) => setTimeout(resolve, 100));
    await s.client.cancelRun({ runId: second.runId });
    const ended = await s.client.followRun({ runId: second.runId, afterSeq: 0 });
    assert.equal(ended.at(-1).payload.status, 'cancelled');
  } finally {
    await s.close();
  }
});

test('a dropped or stalled model stream ends the run with an error', async () => {
  process.env.ORVANE_MODEL_STALL_MS = '200';
  const s = await sidecarWith([{ text: 'half of it', drop: true }]);
  try {
    const { runId } = await s.client.startTurn(turn(s.project));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    assert.equal(events.at(-1).payload.status, 'error');
    assert.equal(events.at(-1).payload.error.code, 'model_stream_dropped');
  } finally {
    await s.close();
  }
  const stalled = await sidecarWith([{ stallMs: -1 }]);
  try {
    const { runId } = await stalled.client.startTurn(turn(stalled.project));
    const events = await stalled.client.followRun({ runId, afterSeq: 0 });
    assert.equal(events.at(-1).payload.error.code, 'model_stream_stalled');
  } finally {
    await stalled.close();
    delete process.env.ORVANE_MODEL_STALL_MS;
  }
});

test('ask goes to the bridge named in the project discovery file, loopback only', async () => {
  const { askTool } = await import('../orvane_custom_tools.mjs');
  const http = await import('node:http');
  const root = tempProject();
  await assert.rejects(askTool(root, { prompt: 'q' }), /not available/);
  const received = [];
  const bridge = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      received.push({ url: request.url, body: JSON.parse(body) });
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ answer: 'blue' }));
    });
  });
  await new Promise((resolve) => bridge.listen(0, '127.0.0.1', resolve));
  fs.mkdirSync(path.join(root, '.dart_tool'));
  const discovery = path.join(root, '.dart_tool', 'orvane_verify_bridge.json');
  try {
    fs.writeFileSync(discovery, JSON.stringify({ verifyBridgeUrl: `http://127.0.0.1:${bridge.address().port}/verify?token=abc` }));
    const options = [{ id: 'blue', label: 'Blue', recommended: true }, { id: 'red', label: 'Red' }];
    assert.deepEqual(await askTool(root, { prompt: 'Colour?', options, projectRoot: '/elsewhere' }), { answer: 'blue' });
    assert.deepEqual(received[0], { url: '/ask?token=abc', body: { prompt: 'Colour?', options, projectRoot: root } }, 'the bridge is told the working folder');
    fs.writeFileSync(discovery, JSON.stringify({ verifyBridgeUrl: 'http://example.com:80/verify' }));
    await assert.rejects(askTool(root, { prompt: 'q' }), /loopback/);
  } finally {
    bridge.close();
  }
});

// Whether a process has ended (gone, or a zombie nobody reaped yet).
function ended(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

async function waitFor(condition, what, limitMs = 10_000) {
  const start = Date.now();
  while (!condition()) {
    if (Date.now() - start > limitMs) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

test("a run's commands end with the run, or its cancel, with what they started in other groups and sessions", async () => {
  const { spawn } = await import('node:child_process');
  const bystander = spawn('sleep', ['300'], { detached: true, stdio: 'ignore' });
  // Left running by a command: in a session of its own (its shell then ends,
  // so its parent is no longer ours), in the command's group, and one that
  // double-forks out of a new session.
  const leave = [
    "setsid sh -c 'echo $$ > detached.pid; exec sleep 300' >/dev/null 2>&1 &",
    'sleep 300 >/dev/null 2>&1 & echo $! > grouped.pid;',
    "setsid sh -c '(sleep 300 & echo $! > daemon.pid) &' >/dev/null 2>&1;",
    'while [ ! -s detached.pid ] || [ ! -s daemon.pid ]; do sleep 0.05; done',
  ].join(' ');
  const s = await sidecarWith([
    { toolCalls: [{ name: 'run_command', arguments: { command: leave } }] },
    { text: 'left them running' },
    { toolCalls: [{ name: 'run_command', arguments: { command: `${leave}; sleep 300` } }] },
  ]);
  const pidsIn = (...names) => names.map((name) => Number(fs.readFileSync(path.join(s.project, name), 'utf8')));
  try {
    const { runId } = await s.client.startTurn(turn(s.project));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    assert.equal(events.at(-1).payload.status, 'finished');
    const finishedRun = pidsIn('detached.pid', 'grouped.pid', 'daemon.pid');
    await waitFor(() => finishedRun.every(ended), `the end of ${finishedRun}`);

    for (const name of ['detached.pid', 'grouped.pid', 'daemon.pid']) fs.rmSync(path.join(s.project, name));
    const cancelled = await s.client.startTurn(turn(s.project, { agentId: events[0].payload.agentId, messageJson: JSON.stringify('again') }));
    await waitFor(() => ['detached.pid', 'daemon.pid'].every((name) => fs.existsSync(path.join(s.project, name)) && fs.readFileSync(path.join(s.project, name), 'utf8').trim()), 'the second command');
    await s.client.cancelRun({ runId: cancelled.runId });
    const cancelledRun = pidsIn('detached.pid', 'daemon.pid');
    await waitFor(() => cancelledRun.every(ended), `the end of ${cancelledRun}`);
    assert.equal(ended(bystander.pid), false, 'a process the runs did not start is left alone');
  } finally {
    bystander.kill('SIGKILL');
    await s.close();
  }
});
