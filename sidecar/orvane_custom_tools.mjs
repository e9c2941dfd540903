// The agent's tools: read, write and edit a file, run a command, ask the user.
// File tools are confined to the working folder on canonical paths and
// refuse credential files, whether to read, edit or write them (so no diff
// ever shows one); edit and write also refuse a repository's own folder
// (".git"). A command runs only as the desktop program's command rules
// say, asked over the IDE's bridge: refused, answered by the program itself,
// or started here as the program names it (an argument list, no shell), in
// the sandbox of command_sandbox.mjs, with a time limit and an output cap;
// it is killed on cancel and carries its run's tag, so that what it leaves
// running ends with the run (run_process_sweep.mjs). In the sandbox a command
// has no network unless the user, asked on the IDE's bridge, allows it for
// that command.
//
// The tool names and the results of the file tools are what the IDE reads
// from the event stream to draw its work log: "read" an explore line,
// "write" and "edit" a file-change card (from "linesAdded", "linesRemoved"
// and the unified "diffString"), "run_command" a command block with its exit
// code, "orvane_ask" a question card. The Firebase tools ("orvane_firebase_services",
// "orvane_firebase_deploy", "orvane_firebase_storage_upload") hand their
// call to the IDE's bridge, which works on the Firebase project the app is
// linked to.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { StringDecoder } from 'node:string_decoder';
import { commandLine, diskBudget, sandboxAvailability, unsandboxedNotice, watchDiskBudget } from './command_sandbox.mjs';
import { isProtectedCredentialPath, isProtectedFromAi, isRepositoryFolderPath, resolveInside } from './confidential_asset_guard.mjs';
import { callBridge } from './ide_bridge.mjs';
import { RUN_TAG_ENV } from './run_process_sweep.mjs';
import { SECRET_ENV } from './run_token_verify.mjs';

export const READ_LIMIT_BYTES = 256 * 1024;
export const OUTPUT_CAP_BYTES = 64 * 1024;
export const DEFAULT_COMMAND_TIMEOUT_MS = 120_000;
export const MAX_COMMAND_TIMEOUT_MS = 600_000;
const ASK_TIMEOUT_MS = 600_000;

// Variables a command never sees: names the sidecar's secrets could have.
const HIDDEN_ENV = SECRET_ENV;

const FIREBASE_SERVICES = ['firestore', 'realtimeDatabase', 'storage', 'cloudFunctions'];
const FIREBASE_DEPLOY_ACTIONS = [
  'setupMissingBackends', 'syncEverything', 'deployFirestoreRulesAndIndexes', 'syncFirebaseJson', 'provisionFirestore',
  'provisionRealtimeDatabase', 'provisionStorage', 'provisionCloudFunctions', 'deployFirestoreRules', 'deployDatabaseRules',
  'deployStorageRules', 'deployFirestoreIndexes', 'deployAllSecurityRules', 'deployRemoteConfig', 'deployAuthProviders',
  'deployFunctions', 'relinkFlutterfire',
];
// A Firebase call may deploy Cloud Functions, which takes its time.
const FIREBASE_TIMEOUT_MS = 1_200_000;
// What each Firebase tool passes on to the bridge's one route: a tool's call
// can carry only its own fields, so a services call never turns into a
// deploy or an upload.
const FIREBASE_TOOL_FIELDS = {
  orvane_firebase_services: ['services', 'firebaseProjectId', 'countryCode', 'basicRegionId', 'firestoreLocation', 'rtdbLocation', 'storageLocation'],
  orvane_firebase_deploy: ['deploy', 'firebaseProjectId'],
  orvane_firebase_storage_upload: ['destFolder', 'localPaths', 'storageLocation', 'firebaseProjectId'],
};

export const TOOL_DEFINITIONS = [
  {
    type: 'function',
    function: {
      name: 'read',
      description: 'Read a text file of the project. Paths are relative to the project folder.',
      parameters: { type: 'object', properties: { path: { type: 'string' } }, required: ['path'] },
    },
  },
  {
    type: 'function',
    function: {
      name: 'write',
      description: 'Create or replace a file of the project with the given content.',
      parameters: {
        type: 'object',
        properties: { path: { type: 'string' }, content: { type: 'string' } },
        required: ['path', 'content'],
      },
    },
  },
  {
    type: 'function',
    function: {
      name: 'edit',
      description: 'Replace old_string by new_string in a file; old_string must occur exactly once unless replace_all is true.',
      parameters: {
        type: 'object',
        properties: {
          path: { type: 'string' },
          old_string: { type: 'string' },
          new_string: { type: 'string' },
          replace_all: { type: 'boolean' },
        },
        required: ['path', 'old_string', 'new_string'],
      },
    },
  },
  {
    type: 'function',
    function: {
      name: 'run_command',
      description:
        'Run a command in the project folder and return its output. Only dart, flutter, git and gh commands and "web check" '
        + 'are allowed, and there is no shell: pipes, redirections, "&&", variables and globs are not available. '
        + 'Commands run without network access; set network to true for one that needs the internet (fetching '
        + 'packages, for example): the user is asked to allow it.',
      parameters: {
        type: 'object',
        properties: { command: { type: 'string' }, timeout_ms: { type: 'integer' }, network: { type: 'boolean' } },
        required: ['command'],
      },
    },
  },
  {
    type: 'function',
    function: {
      name: 'orvane_ask',
      description: 'Ask the user a question and wait for the answer.',
      parameters: {
        type: 'object',
        properties: {
          id: { type: 'string' },
          prompt: { type: 'string' },
          options: {
            type: 'array',
            items: { type: 'object', properties: { id: { type: 'string' }, label: { type: 'string' }, recommended: { type: 'boolean' } } },
          },
          allowCustom: { type: 'boolean' },
          multiSelect: { type: 'boolean' },
        },
        required: ['prompt'],
      },
    },
  },
  {
    type: 'function',
    function: {
      name: 'orvane_firebase_services',
      description:
        'Create Firebase back ends in the Firebase project linked to this app: list the services the task needs. '
        + 'Ask the user in chat where they should live (orvane_ask) when the answer says a region is needed.',
      parameters: {
        type: 'object',
        properties: {
          services: { type: 'array', items: { type: 'string', enum: FIREBASE_SERVICES } },
          firebaseProjectId: { type: 'string' },
          countryCode: { type: 'string' },
          basicRegionId: { type: 'string' },
          firestoreLocation: { type: 'string' },
          rtdbLocation: { type: 'string' },
          storageLocation: { type: 'string' },
        },
      },
    },
  },
  {
    type: 'function',
    function: {
      name: 'orvane_firebase_deploy',
      description: 'Deploy to the Firebase project linked to this app, for example after editing firestore.rules.',
      parameters: {
        type: 'object',
        properties: { deploy: { type: 'string', enum: FIREBASE_DEPLOY_ACTIONS }, firebaseProjectId: { type: 'string' } },
        required: ['deploy'],
      },
    },
  },
  {
    type: 'function',
    function: {
      name: 'orvane_firebase_storage_upload',
      description: 'Upload files of the project to Cloud Storage of the Firebase project linked to this app.',
      parameters: {
        type: 'object',
        properties: {
          destFolder: { type: 'string' },
          localPaths: { type: 'array', items: { type: 'string' } },
          storageLocation: { type: 'string' },
          firebaseProjectId: { type: 'string' },
        },
        required: ['localPaths'],
      },
    },
  },
];

// The tools each mode of a turn may use. Plan and ask turns plan or answer
// only: they read the project and may ask the user, and change nothing, so
// they get neither the file-changing tools nor commands (a command can
// change anything).
export const TURN_MODES = ['agent', 'plan', 'ask'];
const READ_ONLY_TOOLS = new Set(['read', 'orvane_ask']);

export function toolsForMode(mode) {
  return mode === 'agent' ? TOOL_DEFINITIONS : TOOL_DEFINITIONS.filter((tool) => READ_ONLY_TOOLS.has(tool.function.name));
}

// Why `name` may not run in this turn, for the model to read; null when it may.
export function toolRefusal(tools, name, mode) {
  if (tools.some((tool) => tool.function.name === name)) return null;
  if (!TOOL_DEFINITIONS.some((tool) => tool.function.name === name)) return null;
  return `${name} is not available in ${mode} mode: this turn may only read files and ask the user, not change the project. Describe the change instead.`;
}

// The temporary file a write goes through has a short name of its own beside
// the target (a file name may use all of the file system's 255 bytes, so one
// made longer from it would not fit), and is removed when the write fails.
// A file that is there keeps its mode, as the editor's save keeps it (a
// script stays executable, a private file private); a new one gets the usual
// mode (0666 less the umask).
function writeAtomically(file, content) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const temporary = path.join(path.dirname(file), `.orvane-agent-${randomBytes(8).toString('hex')}.tmp`);
  let kept = null;
  try {
    kept = fs.statSync(file).mode & 0o7777;
  } catch {
    // a new file
  }
  try {
    fs.writeFileSync(temporary, content, { flag: 'wx', mode: kept ?? 0o666 });
    if (kept !== null) fs.chmodSync(temporary, kept);
    fs.renameSync(temporary, file);
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
}

function linesOf(text) {
  if (text === '') return [];
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

// A unified diff of one hunk from the first to the last changed line, with up
// to three lines of context around it: what an edit changed, counted the way
// the IDE's file card counts it.
export function fileChange(relative, before, after) {
  const a = linesOf(before);
  const b = linesOf(after);
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head += 1;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail += 1;
  const removed = a.slice(head, a.length - tail);
  const added = b.slice(head, b.length - tail);
  if (removed.length === 0 && added.length === 0) return { linesAdded: 0, linesRemoved: 0, diffString: '' };
  const context = 3;
  const from = Math.max(0, head - context);
  const before_ = a.slice(from, head);
  const after_ = a.slice(a.length - tail, Math.min(a.length, a.length - tail + context));
  const oldCount = before_.length + removed.length + after_.length;
  const newCount = before_.length + added.length + after_.length;
  const start = (count) => (count === 0 ? from : from + 1);
  const body = [
    ...before_.map((line) => ` ${line}`),
    ...removed.map((line) => `-${line}`),
    ...added.map((line) => `+${line}`),
    ...after_.map((line) => ` ${line}`),
  ];
  const diffString = [
    `--- a/${relative}`,
    `+++ b/${relative}`,
    `@@ -${start(oldCount)},${oldCount} +${start(newCount)},${newCount} @@`,
    ...body,
  ].join('\n');
  return { linesAdded: added.length, linesRemoved: removed.length, diffString };
}

// The file a tool may touch, or a refusal for credential files ("reading",
// "editing", "writing"), for editing and writing in a repository's own
// folder (".git" anywhere in the path: its settings and hooks name programs
// that git runs), and for reading, for every protected file. The path is the
// canonical one, so a link to a protected file is refused as the file is;
// the name the link was asked by is judged too.
function allowedFile(cwd, requested, doing) {
  const resolved = resolveInside(cwd, requested);
  if (isProtectedCredentialPath(resolved.relative)) throw new Error(`${doing} credential files is not allowed: ${resolved.relative}`);
  if (doing !== 'reading' && (isRepositoryFolderPath(resolved.relative) || isRepositoryFolderPath(String(requested ?? '').trim()))) {
    throw new Error(`${doing} files of a git repository's own folder is not allowed: ${resolved.relative}`);
  }
  if (doing === 'reading' && (isProtectedFromAi(resolved.relative) || (!path.isAbsolute(String(requested ?? '').trim()) && isProtectedFromAi(String(requested ?? '').trim())))) {
    throw new Error(`reading protected files is not allowed: ${resolved.relative}`);
  }
  return resolved;
}

export function readFileTool(cwd, args) {
  const { absolute, relative } = allowedFile(cwd, args.path, 'reading');
  const stat = fs.statSync(absolute);
  if (!stat.isFile()) throw new Error(`not a file: ${relative}`);
  const bytes = fs.readFileSync(absolute);
  const truncated = bytes.length > READ_LIMIT_BYTES;
  const text = bytes.subarray(0, READ_LIMIT_BYTES).toString('utf8');
  return { path: relative, content: text, truncated };
}

export function writeFileTool(cwd, args) {
  const { absolute, relative } = allowedFile(cwd, args.path, 'writing');
  const content = String(args.content ?? '');
  let before = '';
  try {
    before = fs.readFileSync(absolute, 'utf8');
  } catch {
    // a new file
  }
  writeAtomically(absolute, content);
  return { path: relative, bytes: Buffer.byteLength(content), ...fileChange(relative, before, content) };
}

export function editFileTool(cwd, args) {
  const { absolute, relative } = allowedFile(cwd, args.path, 'editing');
  const oldText = String(args.old_string ?? '');
  const newText = String(args.new_string ?? '');
  if (!oldText) throw new Error('old_string is empty');
  const text = fs.readFileSync(absolute, 'utf8');
  const count = text.split(oldText).length - 1;
  if (count === 0) throw new Error(`old_string not found in ${relative}`);
  if (count > 1 && args.replace_all !== true) throw new Error(`old_string occurs ${count} times in ${relative}; pass replace_all`);
  const after = text.split(oldText).join(newText);
  writeAtomically(absolute, after);
  return { path: relative, replacements: args.replace_all === true ? count : 1, ...fileChange(relative, text, after) };
}

// Keeps the first `limit` bytes (UTF-8) of a command's output, cut at a
// character boundary, and counts the bytes it leaves out. What it keeps is
// all that is streamed, logged and returned; the marker says what is missing.
export class OutputCap {
  constructor(limit = OUTPUT_CAP_BYTES) {
    this.limit = limit;
    this.keptBytes = 0;
    this.droppedBytes = 0;
  }

  // The part of `text` to keep ('' once the cap is reached).
  take(text) {
    const bytes = Buffer.byteLength(text);
    const room = this.limit - this.keptBytes;
    if (bytes <= room) {
      this.keptBytes += bytes;
      return text;
    }
    const buffer = Buffer.from(text, 'utf8');
    let end = Math.max(0, room);
    while (end > 0 && (buffer[end] & 0xc0) === 0x80) end -= 1;
    this.keptBytes += end;
    this.droppedBytes += bytes - end;
    return buffer.subarray(0, end).toString('utf8');
  }

  // The line that closes capped output, or '' when nothing was left out.
  marker() {
    return this.droppedBytes > 0 ? `[output truncated: ${this.droppedBytes} bytes left out]\n` : '';
  }
}

// How long a command the reaper was asked to end may take before its group
// is killed outright.
const REAPER_GRACE_MS = 2000;

let noticeSaid = false;

// Test support: the next command without a sandbox says so again.
export function forgetUnsandboxedNotice() {
  noticeSaid = false;
}

// What the program says of `command` (its bridge's "/command"): {result}
// when it refused or answered it, {launch} when it is to be started here.
export function askProgram(cwd, command, signal) {
  return callBridge(cwd, '/command', { command }, signal);
}

function isLaunch(launch) {
  const texts = (value) => Array.isArray(value) && value.every((item) => typeof item === 'string');
  return (
    launch && typeof launch === 'object' && typeof launch.executable === 'string' && launch.executable !== ''
    && texts(launch.arguments) && (launch.environment === undefined || (launch.environment && typeof launch.environment === 'object'))
  );
}

const NETWORK_ALLOW = 'allow';

// The question that asks the user whether `command` may use the network.
export function networkQuestion(command) {
  return {
    id: `network-${randomBytes(6).toString('hex')}`,
    prompt: `Allow network access for the command "${command}"?`,
    options: [
      { id: NETWORK_ALLOW, label: 'Allow network access' },
      { id: 'offline', label: 'Run it without network access', recommended: true },
    ],
    allowCustom: false,
    multiSelect: false,
  };
}

// Whether the user's answer to networkQuestion allows the network.
function allowsNetwork(answer) {
  return Boolean(answer && answer.success !== false && Array.isArray(answer.selectedOptionIds)
    && answer.selectedOptionIds.includes(NETWORK_ALLOW));
}

// Asks the user on the IDE's bridge.
function askUserOnBridge(cwd, question, signal) {
  return askTool(cwd, question, { signal });
}

// Runs one of the agent's commands in `cwd` as the program's rules say.
// `onOutput(text, stream)` sees the output as it comes, up to
// OUTPUT_CAP_BYTES, then the truncation marker; `signal` (an AbortSignal)
// kills the command; `runTag` goes into the command's environment and
// `onStart(pid)` hears the pid, which is also the command's process group.
// `judge(cwd, command, signal)` asks the rules (askProgram). A command the
// agent says needs the network (`network: true`) gets it, in the sandbox,
// only when the user allows it: `askUser(cwd, question, signal)` puts the
// question (askTool); without the user's yes it runs offline.
export async function runCommandTool(cwd, args, {
  onOutput = () => {}, signal, runTag = '', onStart = () => {}, judge = askProgram, askUser = askUserOnBridge,
} = {}) {
  const command = String(args.command ?? '').trim();
  if (!command) throw new Error('command is empty');
  const requested = Number.isInteger(args.timeout_ms) && args.timeout_ms > 0 ? args.timeout_ms : DEFAULT_COMMAND_TIMEOUT_MS;
  const timeoutMs = Math.min(requested, MAX_COMMAND_TIMEOUT_MS);
  const limit = AbortSignal.timeout(timeoutMs);
  let answer;
  try {
    answer = await judge(cwd, command, signal ? AbortSignal.any([signal, limit]) : limit);
  } catch (error) {
    if (signal?.aborted) return { exitCode: null, output: '', error: 'cancelled' };
    throw new Error(`the command did not run: the program's command rules could not be asked (${error.message})`);
  }
  if (answer?.result && typeof answer.result === 'object') return answeredResult(answer.result, onOutput);
  if (!isLaunch(answer?.launch)) throw new Error('the command did not run: the program gave no answer about it');
  let network = false;
  let networkNotice = '';
  if (args.network === true && sandboxAvailability().available) {
    try {
      network = allowsNetwork(await askUser(cwd, networkQuestion(command), signal));
    } catch {
      // no answer: offline
      if (signal?.aborted) return { exitCode: null, output: '', error: 'cancelled' };
    }
    if (!network) networkNotice = '[network access was not allowed: the command runs without it]\n';
  }
  return runLaunch(cwd, answer.launch, { onOutput, signal, runTag, onStart, timeoutMs, network, networkNotice });
}

// A command the program refused or ran itself, as a result of this tool.
function answeredResult(answered, onOutput) {
  const cap = new OutputCap();
  const text = typeof answered.output === 'string' ? answered.output : '';
  let output = cap.take(text);
  const marker = cap.marker();
  if (marker) output += `${output === '' || output.endsWith('\n') ? '' : '\n'}${marker}`;
  if (output) onOutput(output, 'stdout');
  const exitCode = Number.isInteger(answered.exitCode) ? answered.exitCode : null;
  if (exitCode !== null) output += `${output === '' || output.endsWith('\n') ? '' : '\n'}exit code: ${exitCode}\n`;
  const result = { exitCode, output, truncated: cap.droppedBytes > 0 };
  if (typeof answered.error === 'string' && answered.error) result.error = answered.error;
  else if (answered.success === false) result.error = exitCode === null ? 'failed' : `exit code ${exitCode}`;
  return result;
}

// Starts `launch` (executable, arguments, environment laid over ours) in its
// own process group, in the sandbox where there is one.
function runLaunch(cwd, launch, { onOutput, signal, runTag, onStart, timeoutMs, network = false, networkNotice = '' }) {
  const env = { ...process.env };
  for (const [name, value] of Object.entries(launch.environment ?? {})) if (typeof value === 'string') env[name] = value;
  for (const name of HIDDEN_ENV) delete env[name];
  if (runTag) env[RUN_TAG_ENV] = runTag;
  const line = commandLine(launch, cwd, process.env, { network });
  return new Promise((resolve) => {
    let output = '';
    const cap = new OutputCap();
    // A character split between two reads is decoded whole.
    const decoders = { stdout: new StringDecoder('utf8'), stderr: new StringDecoder('utf8') };
    const keep = (text, stream) => {
      const kept = text ? cap.take(text) : '';
      if (!kept) return;
      output += kept;
      onOutput(kept, stream);
    };
    if (!line.sandboxed && !noticeSaid) {
      noticeSaid = true;
      const notice = unsandboxedNotice(sandboxAvailability().reason);
      process.stderr.write(`${notice}\n`);
      keep(`${notice}\n`, 'stderr');
    }
    if (networkNotice) keep(networkNotice, 'stderr');
    const child = spawn(line.file, line.args, { cwd, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    if (child.pid) onStart(child.pid);
    let ended = null;
    let graceTimer = null;
    const killGroup = () => {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    };
    const stop = (reason) => {
      if (ended === null) ended = reason;
      if (!line.reaped) return killGroup();
      // The reaper ends what the command left in other groups and sessions;
      // killed outright it could not.
      try {
        child.kill('SIGTERM');
      } catch {
        // already gone
      }
      graceTimer ??= setTimeout(killGroup, REAPER_GRACE_MS);
      return undefined;
    };
    const timer = setTimeout(() => stop('timeout'), timeoutMs);
    let spentBytes = 0;
    const stopWatchingDisk = watchDiskBudget(cwd, diskBudget(), (bytes) => {
      spentBytes = bytes;
      stop('disk');
    });
    const onAbort = () => stop('cancelled');
    if (signal) {
      if (signal.aborted) onAbort();
      else signal.addEventListener('abort', onAbort, { once: true });
    }
    let outputClosed = false;
    const closeOutput = () => {
      if (outputClosed) return;
      outputClosed = true;
      for (const [stream, decoder] of Object.entries(decoders)) keep(decoder.end(), stream);
      const marker = cap.marker();
      if (!marker) return;
      const text = `${output === '' || output.endsWith('\n') ? '' : '\n'}${marker}`;
      output += text;
      onOutput(text, 'stdout');
    };
    child.stdout.on('data', (chunk) => keep(decoders.stdout.write(chunk), 'stdout'));
    child.stderr.on('data', (chunk) => keep(decoders.stderr.write(chunk), 'stderr'));
    child.on('error', (error) => {
      clearTimeout(timer);
      clearTimeout(graceTimer);
      stopWatchingDisk();
      closeOutput();
      resolve({ exitCode: null, output, error: error.message });
    });
    child.on('close', (code, killedBy) => {
      clearTimeout(timer);
      clearTimeout(graceTimer);
      stopWatchingDisk();
      if (signal) signal.removeEventListener('abort', onAbort);
      closeOutput();
      // The exit code closes the output as a line of its own, where the model
      // and the IDE's command block both read it.
      if (code !== null) output += `${output === '' || output.endsWith('\n') ? '' : '\n'}exit code: ${code}\n`;
      const result = { exitCode: code, output, truncated: cap.droppedBytes > 0 };
      if (ended === 'timeout') result.error = `timed out after ${timeoutMs} ms`;
      else if (ended === 'disk') result.error = `stopped: it took more than ${spentBytes} bytes of disk space`;
      else if (ended === 'cancelled') result.error = 'cancelled';
      else if (killedBy) result.error = `killed by ${killedBy}`;
      else if (code !== 0) result.error = `exit code ${code}`;
      resolve(result);
    });
  });
}

// Asks the user through the IDE's bridge.
export async function askTool(cwd, args, { signal } = {}) {
  const timeout = AbortSignal.timeout(ASK_TIMEOUT_MS);
  return callBridge(cwd, '/ask', args, signal ? AbortSignal.any([signal, timeout]) : timeout);
}

// Asks the IDE's bridge to create, deploy to or upload to the app's Firebase
// project, as the tool `name` may.
export async function firebaseTool(name, cwd, args, { signal } = {}) {
  const body = {};
  for (const field of FIREBASE_TOOL_FIELDS[name] ?? []) if (args?.[field] !== undefined) body[field] = args[field];
  const timeout = AbortSignal.timeout(FIREBASE_TIMEOUT_MS);
  return callBridge(cwd, '/firebase-services', body, signal ? AbortSignal.any([signal, timeout]) : timeout);
}

export const FIREBASE_TOOLS = Object.keys(FIREBASE_TOOL_FIELDS);
