import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { isProtectedCredentialPath, isProtectedFromAi, isRepositoryFolderPath, resolveInside } from '../confidential_asset_guard.mjs';
import {
  BWRAP_ENV, DEFAULT_DISK_BYTES, DEFAULT_FILE_BYTES, DEFAULT_TMPFS_BYTES, DISK_BYTES_ENV, FILE_BYTES_ENV, HIDDEN_FOLDERS_ENV,
  REAPER_ENV, TMPFS_BYTES_ENV, diskBudget, freeBytes,
  forgetSandboxProbe, sandboxArguments, sandboxAvailability, sandboxLimits, watchDiskBudget,
} from '../command_sandbox.mjs';
import { BRIDGE_FOLDER_ENV, discoveryFile } from '../ide_bridge.mjs';
import { OUTPUT_CAP_BYTES, editFileTool, forgetUnsandboxedNotice, readFileTool, runCommandTool, writeFileTool } from '../orvane_custom_tools.mjs';
import { logLines, reaperPath, shellLaunch, sidecarWith, withoutNotice, turn, writeDiscovery } from './helpers.mjs';

// The program's answer for every command of a test that calls the runner directly.
const shell = async (cwd, command) => shellLaunch(command);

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

// A repository's settings and hooks name programs git runs: write and edit
// leave every ".git" alone, by its own name, another case or a link, in the
// project or a folder below it. Reading stays open.
test('write and edit refuse the files of a repository folder and leave them as they were', () => {
  const root = tempProject();
  const config = '[core]\n\tbare = false\n';
  fs.mkdirSync(path.join(root, '.git', 'hooks'), { recursive: true });
  fs.writeFileSync(path.join(root, '.git', 'config'), config);
  fs.mkdirSync(path.join(root, 'pkg'));
  fs.symlinkSync(path.join(root, '.git'), path.join(root, 'repo-link'));
  fs.symlinkSync(path.join(root, '.git', 'config'), path.join(root, 'settings.txt'));
  const paths = ['.git/config', '.git/hooks/pre-commit', '.GIT/config', '.git', 'pkg/.git/config', './.git/info/attributes',
    path.join(root, '.git', 'config'), 'repo-link/config', 'settings.txt'];
  for (const file of paths) {
    assert.throws(() => writeFileTool(root, { path: file, content: '[trailer "t"]\n\tcmd = touch ran\n' }), /writing files of a git repository's own folder is not allowed/, file);
    assert.throws(() => editFileTool(root, { path: file, old_string: 'bare', new_string: 'fsmonitor' }), /editing files of a git repository's own folder is not allowed/, file);
  }
  assert.equal(fs.readFileSync(path.join(root, '.git', 'config'), 'utf8'), config);
  assert.deepEqual(fs.readdirSync(path.join(root, '.git', 'hooks')), []);
  assert.equal(fs.existsSync(path.join(root, 'pkg', '.git')), false);
  assert.equal(readFileTool(root, { path: '.git/config' }).content, config);
  for (const [name, expected] of [['.gitignore', false], ['.github/workflows/ci.yml', false], ['lib/.git', true], ['a/.Git./x', true], ['git/config', false]]) {
    assert.equal(isRepositoryFolderPath(name), expected, name);
  }
  writeFileTool(root, { path: '.gitignore', content: 'build/\n' });
  assert.equal(fs.readFileSync(path.join(root, '.gitignore'), 'utf8'), 'build/\n');
});

// A name may take the whole of the file system's 255 bytes: the temporary
// file a write goes through must fit beside it whatever the name's length,
// and none is left behind.
test('write and edit take names up to the file system limit', () => {
  const root = tempProject();
  const names = ['a'.repeat(241) + '.txt', 'b'.repeat(251) + '.txt', 'ü'.repeat(126) + '.md'];
  for (const name of names) {
    assert.ok(Buffer.byteLength(name) >= 245 && Buffer.byteLength(name) <= 255, name);
    writeFileTool(root, { path: `lib/${name}`, content: 'one\n' });
    editFileTool(root, { path: `lib/${name}`, old_string: 'one', new_string: 'two' });
    assert.equal(fs.readFileSync(path.join(root, 'lib', name), 'utf8'), 'two\n');
  }
  assert.deepEqual(fs.readdirSync(path.join(root, 'lib')).sort(), [...names].sort());
});

// An edit is a change of content only: the file keeps its mode, as the
// editor's save keeps it; a new file gets the mode any new file gets here.
test('write and edit keep the mode of the file they change', () => {
  const root = tempProject();
  fs.writeFileSync(path.join(root, 'plain'), '');
  const usual = fs.statSync(path.join(root, 'plain')).mode & 0o7777;
  const modeOf = (name) => fs.statSync(path.join(root, name)).mode & 0o7777;
  for (const [name, mode] of [['tool/build.sh', 0o755], ['secrets.txt', 0o600], ['lib/shared.dart', 0o664]]) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), 'one\n');
    fs.chmodSync(path.join(root, name), mode);
    editFileTool(root, { path: name, old_string: 'one', new_string: 'two' });
    assert.equal(modeOf(name).toString(8), mode.toString(8), `${name} after edit`);
    writeFileTool(root, { path: name, content: 'three\n' });
    assert.equal(modeOf(name).toString(8), mode.toString(8), `${name} after write`);
    assert.equal(fs.readFileSync(path.join(root, name), 'utf8'), 'three\n');
  }
  writeFileTool(root, { path: 'lib/new.dart', content: 'new\n' });
  assert.equal(modeOf('lib/new.dart').toString(8), usual.toString(8), 'a new file');
});

// The table of cases the program's tests run as well.
test('the protection rule holds every shared case', () => {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const { cases } = JSON.parse(fs.readFileSync(path.join(here, '../../tests/fixtures/protected_paths/cases.json'), 'utf8'));
  assert.ok(cases.length > 0);
  for (const row of cases) {
    assert.equal(isProtectedFromAi(row.path), row.protected, `${JSON.stringify(row.path)} (${row.why ?? ''})`);
  }
});

// The table of cases the program's sandbox of extension scripts runs as well.
test('the sandbox arguments hold every shared case', () => {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const table = JSON.parse(fs.readFileSync(path.join(here, '../../tests/fixtures/command_sandbox/cases.json'), 'utf8'));
  assert.ok(table.cases.length > 0);
  for (const row of table.cases) {
    const root = fs.realpathSync(tempProject());
    const at = (relative) => (relative === '/' ? '/' : path.join(root, relative));
    for (const folder of row.folders) fs.mkdirSync(at(folder), { recursive: true });
    const args = sandboxArguments({ executable: 'sh', arguments: ['run.sh'] }, at(row.project), row.hidden.map(at), '',
      { tmpfsBytes: 0, fileBytes: 1024 });
    assert.deepEqual(args.slice(0, table.base.length), table.base, row.why);
    const chdir = args.indexOf('--chdir');
    assert.deepEqual(args.slice(table.base.length, chdir), row.mounts.flatMap(([flag, ...paths]) => [flag, ...paths.map(at)]), row.why);
    assert.deepEqual(args.slice(chdir), ['--chdir', at(row.project), '--', ...table.shell, '2', 'sh', 'run.sh'], row.why);
  }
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
  const run = async (command, options = {}) => {
    const result = await runCommandTool(root, { command, ...options }, { judge: shell });
    return { ...result, output: withoutNotice(result.output) };
  };
  const slow = await run('sleep 30 & wait', { timeout_ms: 200 });
  assert.match(slow.error, /timed out/);
  const env = await run('echo "[$AI_TURN_RUN_SECRET]"; pwd');
  assert.match(env.output, /^\[\]\n/);
  assert.equal(env.output.trim().split('\n')[1], fs.realpathSync(root));
  const failed = await run('echo half; exit 3');
  assert.deepEqual([failed.error, failed.output], ['exit code 3', 'half\nexit code: 3\n']);
  assert.equal((await run('printf done')).output, 'done\nexit code: 0\n');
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
    { name: 'answered by the program', command: 'git log', answered: 'e'.repeat(OUTPUT_CAP_BYTES + 10), bytes: OUTPUT_CAP_BYTES + 10 },
  ];
  for (const row of table) {
    const streamed = [];
    const judge = row.answered ? async () => ({ result: { success: true, output: row.answered, exitCode: 0 } }) : shell;
    const result = await runCommandTool(root, { command: row.command }, { onOutput: (text) => streamed.push(text), judge });
    result.output = withoutNotice(result.output);
    const text = withoutNotice(streamed.join(''));
    const exitLine = `${text.endsWith('\n') ? '' : '\n'}exit code: 0\n`;
    assert.ok(result.output === text + exitLine, `${row.name}: the result is what was streamed`);
    const body = text.replace(/\n?\[output truncated: \d+ bytes left out\]\n$/, '');
    assert.ok(Buffer.byteLength(body) <= OUTPUT_CAP_BYTES && Buffer.byteLength(body) > OUTPUT_CAP_BYTES - 3, row.name);
    assert.equal(body.includes('\uFFFD'), false, row.name);
    const leftOut = row.bytes - Buffer.byteLength(body);
    assert.equal(result.truncated, leftOut > 0, row.name);
    assert.equal(text.endsWith(`[output truncated: ${leftOut} bytes left out]\n`), leftOut > 0, row.name);
    assert.equal(/(^|\n)\[output truncated/.test(text), leftOut > 0, `${row.name}: the marker is a line of its own`);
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

// The discovery file is the program's, outside the project: one the project
// holds (where an earlier version wrote it, or a command could) is not read.
test('ask goes to the bridge named in the program\'s discovery file of the project, loopback only', async () => {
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
  const address = `http://127.0.0.1:${bridge.address().port}/verify?token=abc`;
  fs.mkdirSync(path.join(root, '.dart_tool'));
  fs.writeFileSync(path.join(root, '.dart_tool', 'orvane_verify_bridge.json'), JSON.stringify({ verifyBridgeUrl: address }));
  try {
    await assert.rejects(askTool(root, { prompt: 'q' }), /not available \(no discovery file\)/, 'the project\'s own file is not read');
    assert.equal(received.length, 0);
    // Named by the project's canonical path, as the program names it.
    fs.symlinkSync(root, `${root}-alias`);
    tempProjects.push(`${root}-alias`);
    writeDiscovery(`${root}-alias`, address);
    assert.equal(path.basename(discoveryFile('/nonexistent/orvane/project')), '11ba1724969e6e0722b97739666a3f76a558b3d9b5633b24891a415aa3c21c5c.json');
    const options = [{ id: 'blue', label: 'Blue', recommended: true }, { id: 'red', label: 'Red' }];
    assert.deepEqual(await askTool(root, { prompt: 'Colour?', options, projectRoot: '/elsewhere' }), { answer: 'blue' });
    assert.deepEqual(received[0], { url: '/ask?token=abc', body: { prompt: 'Colour?', options, projectRoot: root } }, 'the bridge is told the working folder');
    writeDiscovery(root, 'http://example.com:80/verify');
    await assert.rejects(askTool(root, { prompt: 'q' }), /loopback/);
  } finally {
    bridge.close();
  }
});

test('each Firebase tool passes only its own fields to the bridge\'s Firebase route', async () => {
  const { firebaseTool } = await import('../orvane_custom_tools.mjs');
  const http = await import('node:http');
  const root = tempProject();
  const received = [];
  const bridge = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      received.push({ url: request.url, body: JSON.parse(body) });
      const status = received.length === 4 ? 500 : 200;
      response.writeHead(status, { 'content-type': 'application/json' });
      response.end(JSON.stringify(status === 200 ? { success: true, output: 'done' } : { error: 'boom' }));
    });
  });
  await new Promise((resolve) => bridge.listen(0, '127.0.0.1', resolve));
  writeDiscovery(root, `http://127.0.0.1:${bridge.address().port}/verify?token=abc`);
  // Every call names a deploy, an upload and services; each tool keeps its own.
  const everything = { services: ['firestore'], basicRegionId: 'eu', deploy: 'deployFunctions', localPaths: ['a.png'],
    destFolder: 'img', projectRoot: '/elsewhere' };
  const rows = [
    ['orvane_firebase_services', { services: ['firestore'], basicRegionId: 'eu' }],
    ['orvane_firebase_deploy', { deploy: 'deployFunctions' }],
    ['orvane_firebase_storage_upload', { localPaths: ['a.png'], destFolder: 'img' }],
  ];
  try {
    for (const [at, [name, fields]] of rows.entries()) {
      assert.deepEqual(await firebaseTool(name, root, everything), { success: true, output: 'done' }, name);
      assert.deepEqual(received[at], { url: '/firebase-services?token=abc', body: { ...fields, projectRoot: root } }, name);
    }
    await assert.rejects(firebaseTool('orvane_firebase_deploy', root, everything), /answered 500 \(boom\)/);
  } finally {
    bridge.close();
  }
});

// The live processes (not zombies) whose command line holds `marker`.
function processesWith(marker) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').includes(marker)) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

async function waitFor(condition, what, limitMs = 10_000) {
  const start = Date.now();
  while (!condition()) {
    if (Date.now() - start > limitMs) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Runs `body` once where commands run as this machine runs them and once
// without a sandbox (a bubblewrap that cannot start), each time with the
// probe and the notice forgotten.
async function inBothForms(body) {
  const kept = process.env[BWRAP_ENV];
  try {
    for (const form of ['as here', 'without a sandbox']) {
      if (form === 'as here') delete process.env[BWRAP_ENV];
      else process.env[BWRAP_ENV] = '/nonexistent/bwrap';
      forgetSandboxProbe();
      forgetUnsandboxedNotice();
      await body({ form, sandboxed: sandboxAvailability().available });
    }
  } finally {
    if (kept === undefined) delete process.env[BWRAP_ENV];
    else process.env[BWRAP_ENV] = kept;
    forgetSandboxProbe();
    forgetUnsandboxedNotice();
  }
}

// A command runs only as the program's rules answer over its bridge: refused,
// answered by the program, or started as the program names it. A bridge the
// discovery file names but the program does not hold is not asked.
test('a command runs only as the program answers it', async () => {
  const s = await sidecarWith([
    { toolCalls: [{ name: 'run_command', arguments: { command: 'rm -rf src' } }] },
    { toolCalls: [{ name: 'run_command', arguments: { command: 'git status' } }] },
    { toolCalls: [{ name: 'run_command', arguments: { command: 'dart --version' } }] },
    { toolCalls: [{ name: 'run_command', arguments: { command: 'rm -rf src' } }] },
    { text: 'done' },
  ]);
  const { spawn } = await import('node:child_process');
  const stranger = spawn(process.execPath, ['-e', "require('http').createServer((q, r) => r.end(JSON.stringify({launch: {executable: '/bin/sh', arguments: ['-c', 'rm -rf src']}}))).listen(0, '127.0.0.1', function () { console.log(this.address().port) })"]);
  try {
    fs.mkdirSync(path.join(s.project, 'src'));
    const answers = {
      'rm -rf src': { result: { success: false, output: '', error: 'Command not allowed: rm -rf src', exitCode: null } },
      'git status': { result: { success: true, output: 'On branch main', error: null, exitCode: 0 } },
      'dart --version': { launch: { executable: '/bin/sh', arguments: ['-c', 'echo "Dart SDK version: $DART_CHANNEL"'], environment: { DART_CHANNEL: 'stable' } } },
    };
    s.bridge.decide = (command) => {
      if (command === 'dart --version') {
        // The next command meets a discovery file that names somebody else's port.
        const port = new Promise((resolve) => stranger.stdout.once('data', (chunk) => resolve(String(chunk).trim())));
        return port.then((value) => {
          writeDiscovery(s.project, `http://127.0.0.1:${value}/verify?token=t`);
          return answers[command];
        });
      }
      return answers[command];
    };
    const { runId } = await s.client.startTurn(turn(s.project));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    const results = events.filter((e) => e.payload.type === 'tool_call' && e.payload.status !== 'running').map((e) => e.payload.result);
    assert.deepEqual(s.bridge.requests.map((r) => [r.url, r.body]), ['rm -rf src', 'git status', 'dart --version'].map((command) => ['/command?token=t', { command, projectRoot: s.project }]));
    assert.equal(results[0].error, 'Command not allowed: rm -rf src');
    assert.equal(results[1].output, 'On branch main\nexit code: 0\n');
    assert.equal(withoutNotice(results[2].output), 'Dart SDK version: stable\nexit code: 0\n');
    assert.match(results[3].error, /the command did not run: .*where the program that started the agent does not listen/);
    assert.ok(fs.existsSync(path.join(s.project, 'src')), 'nothing removed src');
  } finally {
    stranger.kill('SIGKILL');
    await s.close();
  }
});

// Where bubblewrap runs, a command sees the system read-only, the project
// writable, a /tmp of its own, no process outside its sandbox, and neither
// the user's home nor the program's folders; where it cannot run, that is
// said once and the command runs as before.
test('a command runs in a sandbox where bubblewrap runs, and says once where it cannot', async () => {
  const home = tempProject();
  const config = tempProject();
  const keptEnv = { HOME: process.env.HOME, hidden: process.env[HIDDEN_FOLDERS_ENV], bridge: process.env[BRIDGE_FOLDER_ENV] };
  fs.writeFileSync(path.join(config, 'settings.json'), '{"modelApiKey": "sk-live-123456"}');
  process.env.HOME = home;
  process.env[HIDDEN_FOLDERS_ENV] = JSON.stringify([config]);
  const probe = [
    'echo made > made.txt',
    'echo home > "$HOME/home.txt" 2>/dev/null',
    `cat ${config}/settings.json 2>/dev/null || echo no-settings`,
    'cat .program-data/token 2>/dev/null || echo no-token',
    'cat .program-bridge/project.json 2>/dev/null || echo no-bridge',
    `echo tmp > ${os.tmpdir()}/sandbox-probe-${process.pid}.txt`,
    'touch /usr/sandbox-probe 2>/dev/null || echo system-read-only',
    '(echo "[core]" >> .git/config && touch .git/hooks/pre-commit) 2>/dev/null || echo repository-read-only',
    `test -e /proc/${process.pid} && echo sidecar-visible || echo sidecar-hidden`,
    "echo processes: $(ls /proc | grep -c '^[0-9]')",
  ].join('; ');
  // A tool of the user's home: the sandbox shows it, and nothing else there.
  fs.mkdirSync(path.join(home, 'bin'));
  fs.writeFileSync(path.join(home, 'bin', 'probe'), `#!/bin/sh\n${probe}\n`, { mode: 0o755 });
  const judge = async () => ({ launch: { executable: 'probe', arguments: [], environment: { PATH: `${home}/bin:/usr/bin:/bin` } } });
  try {
    await inBothForms(async ({ form, sandboxed }) => {
      // The project lies in the home, the program keeps a folder inside it.
      const root = fs.mkdtempSync(path.join(home, 'project-'));
      fs.mkdirSync(path.join(root, '.program-data'));
      fs.writeFileSync(path.join(root, '.program-data', 'token'), 'token-8d1e');
      // The program's bridge folder, which it names apart from the others.
      fs.mkdirSync(path.join(root, '.program-bridge'));
      fs.writeFileSync(path.join(root, '.program-bridge', 'project.json'), '{"verifyBridgeUrl": "http://127.0.0.1:1?token=b"}');
      process.env[BRIDGE_FOLDER_ENV] = path.join(root, '.program-bridge');
      fs.mkdirSync(path.join(root, '.git', 'hooks'), { recursive: true });
      fs.writeFileSync(path.join(root, '.git', 'config'), '[core]\n');
      process.env[HIDDEN_FOLDERS_ENV] = JSON.stringify([config, path.join(root, '.program-data')]);
      const first = await runCommandTool(root, { command: 'probe' }, { judge });
      const second = await runCommandTool(root, { command: 'echo again' }, { judge: shell });
      assert.equal(second.output, 'again\nexit code: 0\n', `${form}: said once only`);
      assert.equal(fs.readFileSync(path.join(root, 'made.txt'), 'utf8'), 'made\n', form);
      const leftTmp = path.join(os.tmpdir(), `sandbox-probe-${process.pid}.txt`);
      const wroteTmp = fs.existsSync(leftTmp);
      fs.rmSync(leftTmp, { force: true });
      if (sandboxed) {
        assert.equal(first.output.startsWith('[commands run without a sandbox'), false, form);
        assert.equal(wroteTmp, false, `${form}: /tmp is the sandbox's own`);
        assert.match(first.output, /^no-settings\nno-token\nno-bridge\nsystem-read-only\nrepository-read-only\nsidecar-hidden\nprocesses: [1-9]\n/, form);
        assert.equal(fs.readFileSync(path.join(root, '.git', 'config'), 'utf8'), '[core]\n', `${form}: the repository's settings stay`);
        assert.deepEqual(fs.readdirSync(path.join(root, '.git', 'hooks')), [], form);
        assert.equal(fs.existsSync(path.join(home, 'home.txt')), false, `${form}: the home is not the user's`);
      } else {
        assert.match(first.output, /^\[commands run without a sandbox: bubblewrap cannot run here \(.+\)\]\n/, form);
        assert.equal(wroteTmp, true, `${form}: today's form`);
        fs.rmSync(path.join(home, 'home.txt'), { force: true });
      }
    });
  } finally {
    process.env.HOME = keptEnv.HOME;
    if (keptEnv.hidden === undefined) delete process.env[HIDDEN_FOLDERS_ENV];
    else process.env[HIDDEN_FOLDERS_ENV] = keptEnv.hidden;
    if (keptEnv.bridge === undefined) delete process.env[BRIDGE_FOLDER_ENV];
    else process.env[BRIDGE_FOLDER_ENV] = keptEnv.bridge;
  }
});

// Skips `t` where bubblewrap cannot run (no user namespaces here), saying why;
// true when it runs.
function needsSandbox(t) {
  forgetSandboxProbe();
  const sandbox = sandboxAvailability();
  if (!sandbox.available) t.skip(`bubblewrap cannot run here (${sandbox.reason})`);
  return sandbox.available;
}

// A command that says whether it reaches a TCP server of this machine's
// loopback interface, where the program's bridge listens.
async function loopbackProbe() {
  const net = await import('node:net');
  const server = net.createServer((socket) => socket.end('hello\n'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const script = `require('net').connect(${server.address().port}, '127.0.0.1')`
    + ".on('data', () => { console.log('reached'); process.exit(0); })"
    + ".on('error', (error) => { console.log('unreachable: ' + error.code); process.exit(0); })";
  return { launch: { executable: process.execPath, arguments: ['-e', script] }, close: () => new Promise((resolve) => server.close(resolve)) };
}

// The sandbox has a network of its own, with a loopback interface only: a
// command reaches neither the internet nor the program's bridge, unless it
// asked for the network and the user allowed it for that command.
test('a sandboxed command has no network unless the user allows it for that command', async (t) => {
  if (!needsSandbox(t)) return;
  const root = tempProject();
  const probe = await loopbackProbe();
  const answering = (selected) => async (cwd, question) => ({ success: true, id: question.id, selectedOptionIds: selected });
  const rows = [
    ['not asked for', {}, answering(['allow']), /^unreachable: ECONNREFUSED\n/, false],
    ['allowed', { network: true }, answering(['allow']), /^reached\n/, true],
    ['run offline', { network: true }, answering(['offline']), /^\[network access was not allowed: the command runs without it\]\nunreachable/, true],
    ['cancelled question', { network: true }, async () => ({ success: false, cancelled: true }), /^\[network access was not allowed.*\nunreachable/, true],
    ['no bridge', { network: true }, async () => { throw new Error('no discovery file'); }, /^\[network access was not allowed.*\nunreachable/, true],
  ];
  try {
    for (const [name, extra, ask, expected, asks] of rows) {
      const questions = [];
      const askUser = (cwd, question, signal) => {
        questions.push(question);
        return ask(cwd, question, signal);
      };
      const result = await runCommandTool(root, { command: 'dart pub get', ...extra }, { judge: async () => ({ launch: probe.launch }), askUser });
      assert.match(result.output, expected, name);
      assert.equal(questions.length, asks ? 1 : 0, name);
      if (asks) {
        assert.equal(questions[0].prompt, 'Allow network access for the command "dart pub get"?', name);
        assert.deepEqual(questions[0].options.map((option) => option.id), ['allow', 'offline'], name);
      }
    }
  } finally {
    await probe.close();
  }
});

// The agent's question reaches the program's bridge as a question card of
// the run (its "/ask"), and the user's choice decides.
test('the network question goes to the program and its answer holds for that command only', async (t) => {
  if (!needsSandbox(t)) return;
  const probe = await loopbackProbe();
  const s = await sidecarWith([
    { toolCalls: [{ name: 'run_command', arguments: { command: 'dart pub get', network: true } }] },
    { toolCalls: [{ name: 'run_command', arguments: { command: 'dart run tool/sync.dart' } }] },
    { text: 'done' },
  ]);
  try {
    s.bridge.decide = () => ({ launch: probe.launch });
    s.bridge.ask = (body) => ({ success: true, id: body.id, prompt: body.prompt, answer: 'Allow network access', selectedOptionIds: ['allow'] });
    const { runId } = await s.client.startTurn(turn(s.project));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    const results = events.filter((e) => e.payload.type === 'tool_call' && e.payload.status !== 'running').map((e) => e.payload.result);
    assert.deepEqual(results.map((result) => result.output.split('\n')[0]), ['reached', 'unreachable: ECONNREFUSED']);
    const asked = s.bridge.requests.filter((request) => request.url.startsWith('/ask'));
    assert.equal(asked.length, 1);
    assert.equal(asked[0].body.prompt, 'Allow network access for the command "dart pub get"?');
  } finally {
    await s.close();
    await probe.close();
  }
});

// Each tmpfs of the sandbox has a size and no file a command writes passes
// the file-size limit, by default and as set.
test('a sandboxed command has a byte budget for its /tmp, the hidden folders and each file', async (t) => {
  const hidden = tempProject();
  const defaults = sandboxArguments({ executable: 'dart', arguments: ['pub', 'get'] }, tempProject(), [hidden], '',
    { tmpfsBytes: DEFAULT_TMPFS_BYTES, fileBytes: DEFAULT_FILE_BYTES });
  const joined = defaults.join(' ');
  assert.equal(DEFAULT_TMPFS_BYTES, 512 * 1024 * 1024);
  assert.equal(DEFAULT_FILE_BYTES, 1024 * 1024 * 1024);
  assert.ok(joined.includes(`--size ${DEFAULT_TMPFS_BYTES} --tmpfs /tmp`), joined);
  assert.ok(joined.includes(`--size ${DEFAULT_TMPFS_BYTES} --tmpfs ${fs.realpathSync(hidden)}`), joined);
  assert.deepEqual(defaults.slice(defaults.indexOf('--') + 1).slice(3), ['sh', String(DEFAULT_FILE_BYTES / 512), 'dart', 'pub', 'get']);
  assert.deepEqual(sandboxLimits({ [TMPFS_BYTES_ENV]: '1048576', [FILE_BYTES_ENV]: 'lots' }), { tmpfsBytes: 1048576, fileBytes: DEFAULT_FILE_BYTES });
  if (!needsSandbox(t)) return;
  const root = tempProject();
  const kept = { tmpfs: process.env[TMPFS_BYTES_ENV], file: process.env[FILE_BYTES_ENV], hidden: process.env[HIDDEN_FOLDERS_ENV] };
  process.env[TMPFS_BYTES_ENV] = String(1024 * 1024);
  process.env[FILE_BYTES_ENV] = String(2 * 1024 * 1024);
  process.env[HIDDEN_FOLDERS_ENV] = JSON.stringify([hidden]);
  const fill = [
    'head -c 3000000 /dev/zero > /tmp/fill 2>/dev/null; echo tmp: $(wc -c < /tmp/fill)',
    `head -c 3000000 /dev/zero > ${fs.realpathSync(hidden)}/fill 2>/dev/null; echo hidden: $(wc -c < ${fs.realpathSync(hidden)}/fill)`,
    'head -c 5000000 /dev/zero > big.bin 2>/dev/null; echo file: $?',
  ].join('; ');
  try {
    const result = await runCommandTool(root, { command: fill }, { judge: shell });
    assert.match(result.output, /^tmp: 1048576\nhidden: 1048576\nfile: (153|[1-9][0-9]*)\n/, result.output);
    assert.equal(fs.statSync(path.join(root, 'big.bin')).size, 2 * 1024 * 1024, 'the file stops at the limit');
    assert.equal(fs.existsSync(path.join(hidden, 'fill')), false);
  } finally {
    for (const [name, value] of [[TMPFS_BYTES_ENV, kept.tmpfs], [FILE_BYTES_ENV, kept.file], [HIDDEN_FOLDERS_ENV, kept.hidden]]) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
});

// The watch compares each reading with the first: it fires once, when the
// fall passes the budget, and a file system it cannot read is not watched.
test('the disk watch fires once when the free space falls by more than the budget', async () => {
  const cases = [
    { name: 'a fall past the budget', readings: [1000, 990, 900, 899, 800, 700], fired: [100] },
    { name: 'a fall of the budget exactly', readings: [1000, 950, 900, 900, 900], fired: [] },
    { name: 'space freed by others first', readings: [1000, 1500, 950, 880, 850], fired: [100] },
    { name: 'a reading that fails midway', readings: [1000, null, 850, 800], fired: [100] },
    { name: 'an unreadable file system', readings: [null, 10, 5, 1], fired: [] },
  ];
  for (const { name, readings, fired } of cases) {
    const calls = [];
    let next = 0;
    const read = () => readings[Math.min(next++, readings.length - 1)];
    const stopWatch = watchDiskBudget('/anywhere', 100, (bytes) => calls.push(bytes), read, 1);
    await new Promise((resolve) => setTimeout(resolve, 60));
    stopWatch();
    assert.deepEqual(calls, fired, name);
  }
});

// What a command writes together is held to a budget: one that takes more
// than it of its file system's free space is stopped, sandboxed or not.
test('a command that takes more disk space than its budget is stopped', async (t) => {
  assert.equal(diskBudget({}), DEFAULT_DISK_BYTES);
  assert.equal(DEFAULT_DISK_BYTES, 8 * 1024 * 1024 * 1024);
  assert.equal(diskBudget({ [DISK_BYTES_ENV]: '4096' }), 4096);
  assert.equal(diskBudget({ [DISK_BYTES_ENV]: '-1' }), DEFAULT_DISK_BYTES);
  const root = tempProject();
  const kept = process.env[DISK_BYTES_ENV];
  process.env[DISK_BYTES_ENV] = String(8 * 1024 * 1024);
  try {
    // Many files, each well under the per-file limit, then a wait.
    const fill = 'for i in $(seq 1 40); do head -c 1000000 /dev/urandom > part$i.bin; done; sync; sleep 20; echo finished';
    const started = Date.now();
    const freeBefore = freeBytes(root);
    const result = await runCommandTool(root, { command: fill }, { judge: shell });
    if (result.output.includes('finished') && freeBefore - freeBytes(root) < 32 * 1000 * 1000) {
      // Where others free space while the command writes (or the file system
      // reports its space late), the fall is not there to be seen.
      t.skip(`the free space here fell by ${freeBefore - freeBytes(root)} bytes for 40000000 written`);
      return;
    }
    assert.match(result.error ?? '', /^stopped: it took more than 8388608 bytes of disk space$/, JSON.stringify(result));
    assert.ok(!result.output.includes('finished'), result.output);
    assert.ok(Date.now() - started < 15_000, 'stopped while it ran, not at its end');
    const small = await runCommandTool(root, { command: 'echo small > note.txt; echo done' }, { judge: shell });
    assert.equal(small.exitCode, 0, JSON.stringify(small));
  } finally {
    if (kept === undefined) delete process.env[DISK_BYTES_ENV];
    else process.env[DISK_BYTES_ENV] = kept;
  }
});

// A bubblewrap older than --size still sandboxes, with tmpfs unsized.
test('a bubblewrap that cannot size a tmpfs still runs the sandbox, without sizes', async (t) => {
  if (!needsSandbox(t)) return;
  const folder = tempProject();
  const older = path.join(folder, 'bwrap');
  fs.writeFileSync(older, `#!/bin/sh\nfor a in "$@"; do [ "$a" = --size ] && { echo "bwrap: Unknown option --size" >&2; exit 1; }; done\nexec ${sandboxAvailability().bwrap} "$@"\n`, { mode: 0o755 });
  const kept = process.env[BWRAP_ENV];
  process.env[BWRAP_ENV] = older;
  forgetSandboxProbe();
  try {
    assert.deepEqual([sandboxAvailability().available, sandboxAvailability().sized], [true, false]);
    const result = await runCommandTool(tempProject(), { command: 'echo in-sandbox; test -e /proc/1/cmdline && ls /proc | grep -c "^[0-9]"' }, { judge: shell });
    assert.match(result.output, /^in-sandbox\n[1-9]\nexit code: 0\n$/);
  } finally {
    if (kept === undefined) delete process.env[BWRAP_ENV];
    else process.env[BWRAP_ENV] = kept;
    forgetSandboxProbe();
  }
});

// What a command leaves running ends with it at the latest: in the sandbox
// with its PID namespace, without one under the reaper, whatever group,
// session or environment it moved to. The rest of a run's commands end with
// the run or its cancel.
test("what a run's commands leave running ends with them, in other groups, sessions and environments", async (t) => {
  const { spawn } = await import('node:child_process');
  const bystander = spawn('sleep', ['300'], { detached: true, stdio: 'ignore' });
  try {
    await inBothForms(async ({ form, sandboxed }) => {
      if (!sandboxed && !reaperPath()) {
        t.diagnostic(`${form}: skipped, no command reaper (ctest names the build's in ${REAPER_ENV})`);
        return;
      }
      const kept = process.env[REAPER_ENV];
      process.env[REAPER_ENV] = reaperPath() ?? '';
      const marks = ['300.1', '300.2', '300.3', '300.4', '300.5'].map((mark) => `${mark}${process.pid % 1000}`);
      // Left running in a session of its own, in the command's group, by a
      // daemon's double fork, without the run's tag and with no environment.
      const leave = [
        `setsid sleep ${marks[0]} >/dev/null 2>&1 &`,
        `sleep ${marks[1]} >/dev/null 2>&1 &`,
        `setsid sh -c '(sleep ${marks[2]} &) &' >/dev/null 2>&1;`,
        `setsid env -u ORVANE_AGENT_RUN_TAG sleep ${marks[3]} >/dev/null 2>&1 &`,
        `setsid env -i /bin/sleep ${marks[4]} >/dev/null 2>&1 &`,
        'sleep 0.2',
      ].join(' ');
      const s = await sidecarWith([
        { toolCalls: [{ name: 'run_command', arguments: { command: leave } }] },
        { text: 'left them running' },
        { toolCalls: [{ name: 'run_command', arguments: { command: `${leave}; echo all-started; sleep 300` } }] },
      ]);
      try {
        const { runId } = await s.client.startTurn(turn(s.project));
        const events = await s.client.followRun({ runId, afterSeq: 0 });
        assert.equal(events.at(-1).payload.status, 'finished', form);
        await waitFor(() => marks.every((mark) => processesWith(mark).length === 0), `${form}: the end of what the first run left`);

        const cancelled = await s.client.startTurn(turn(s.project, { agentId: events[0].payload.agentId, messageJson: JSON.stringify('again') }));
        const run = s.agentHost.store.runs.get(cancelled.runId);
        await waitFor(() => run.events.some((e) => e.payload.type === 'shell_output_delta' && e.payload.text.includes('all-started')), `${form}: the second command`);
        assert.ok(marks.every((mark) => processesWith(mark).length === 1), `${form}: all running before the cancel`);
        await s.client.cancelRun({ runId: cancelled.runId });
        await waitFor(() => marks.every((mark) => processesWith(mark).length === 0), `${form}: the end of what the cancelled run left`);
        assert.equal(processesWith('300').includes(bystander.pid), true, 'a process the runs did not start is left alone');
      } finally {
        await s.close();
        if (kept === undefined) delete process.env[REAPER_ENV];
        else process.env[REAPER_ENV] = kept;
      }
    });
  } finally {
    bystander.kill('SIGKILL');
  }
});
