// Where the agent's commands run. With bubblewrap each command gets a sandbox
// of its own: the system read-only, the project folder writable but for its
// ".git" (read-only), a private /tmp, a new PID namespace (so /proc shows
// the command's own processes and no parent whose memory or environment it
// could read), a user namespace
// without capabilities, a network namespace of its own with only a loopback
// interface (no way out, nor to the program's loopback bridge) unless the
// user allowed the network for that command, and none of the program's
// folders nor the user's home outside the project. The folders of the
// command's tool that the program names are there read-only, with the files
// in them it must write. The sandbox ends with its command, so nothing the
// command leaves running survives it, and with the sidecar
// (--die-with-parent).
//
// A sandboxed command has a budget of bytes. Every tmpfs the sandbox mounts
// (its /tmp and the empty folders standing for hidden ones) holds at most
// ORVANE_AGENT_TMPFS_BYTES (default 512 MiB; bubblewrap's --size, where it
// has it), so it cannot take half the machine's memory, and no file the
// command writes grows past ORVANE_AGENT_FILE_BYTES (default 1 GiB;
// RLIMIT_FSIZE, set by the shell's `ulimit -f` just before the command
// starts): a write past it fails, and the process that tries is ended by
// SIGXFSZ unless it handles that. Builds of a project stay well below both.
// All that it writes together is held to ORVANE_AGENT_DISK_BYTES (default
// 8 GiB): while a command runs, sandboxed or not, the free space of its
// folder's file system is looked at four times a second, and a command under
// which it fell by more than that is stopped (watchDiskBudget). The measure
// is the file system's, so writes of other programs meanwhile count too.
//
// Where bubblewrap cannot run (not installed, no user namespaces) the sidecar
// says so once and runs commands as it did before, each under the program's
// command reaper when one is named: a child subreaper that ends whatever the
// command left running, in whatever group or session, when the command ends.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BRIDGE_FOLDER_ENV } from './ide_bridge.mjs';

// The bubblewrap to run (default: "bwrap" on the search path).
export const BWRAP_ENV = 'ORVANE_AGENT_BWRAP';
// A JSON array of folders the program keeps from the agent's commands (its
// configuration, data, cache and runtime folders and the user's home).
export const HIDDEN_FOLDERS_ENV = 'ORVANE_AGENT_HIDDEN_FOLDERS';
// The program's command reaper, for commands run without a sandbox.
export const REAPER_ENV = 'ORVANE_AGENT_REAPER';
// The size of each tmpfs of the sandbox, and the size no file a command
// writes may pass, in bytes (positive integers; anything else: the default).
export const TMPFS_BYTES_ENV = 'ORVANE_AGENT_TMPFS_BYTES';
export const FILE_BYTES_ENV = 'ORVANE_AGENT_FILE_BYTES';
export const DEFAULT_TMPFS_BYTES = 512 * 1024 * 1024;
export const DEFAULT_FILE_BYTES = 1024 * 1024 * 1024;
export const DISK_BYTES_ENV = 'ORVANE_AGENT_DISK_BYTES';
export const DEFAULT_DISK_BYTES = 8 * 1024 * 1024 * 1024;
const DISK_LOOK_MS = 250;
// The shell's `ulimit -f` counts blocks of 512 bytes (POSIX; dash, bash as
// sh and busybox alike).
const ULIMIT_BLOCK_BYTES = 512;

const here = path.dirname(fileURLToPath(import.meta.url));
const PROBE_LIMIT_MS = 10_000;

function byteSetting(env, name, fallback) {
  const text = String(env[name] ?? '').trim();
  return /^[1-9][0-9]{0,15}$/.test(text) ? Number(text) : fallback;
}

// The byte budget of a sandboxed command: {tmpfsBytes, fileBytes}.
export function sandboxLimits(env = process.env) {
  return {
    tmpfsBytes: byteSetting(env, TMPFS_BYTES_ENV, DEFAULT_TMPFS_BYTES),
    fileBytes: byteSetting(env, FILE_BYTES_ENV, DEFAULT_FILE_BYTES),
  };
}

// How many bytes of free space a command may take from its file system.
export function diskBudget(env = process.env) {
  return byteSetting(env, DISK_BYTES_ENV, DEFAULT_DISK_BYTES);
}

export function freeBytes(folder) {
  try {
    const stats = fs.statfsSync(folder);
    return stats.bavail * stats.bsize;
  } catch {
    return null;
  }
}

// Calls `onSpent(bytes)` once when the free space of `folder`'s file system
// has fallen by more than `bytes` since the call; answers the function that
// stops the watch. A file system whose free space cannot be read is not
// watched. `readFree` reads the free bytes of a folder (null when it
// cannot).
export function watchDiskBudget(folder, bytes, onSpent, readFree = freeBytes, lookMs = DISK_LOOK_MS) {
  const start = readFree(folder);
  if (start === null) return () => {};
  const timer = setInterval(() => {
    const now = readFree(folder);
    if (now !== null && start - now > bytes) {
      clearInterval(timer);
      onSpent(bytes);
    }
  }, lookMs);
  timer.unref?.();
  return () => clearInterval(timer);
}

// A tmpfs at `folder`, of `bytes` at most where bubblewrap can size it.
function tmpfsArguments(folder, bytes) {
  return bytes ? ['--size', String(bytes), '--tmpfs', folder] : ['--tmpfs', folder];
}

function baseArguments({ network = false, tmpfsBytes = 0 } = {}) {
  return [
    '--unshare-user', '--unshare-pid', ...(network ? [] : ['--unshare-net']), '--cap-drop', 'ALL', '--die-with-parent',
    '--new-session', '--ro-bind', '/', '/', '--dev', '/dev', '--proc', '/proc', ...tmpfsArguments('/tmp', tmpfsBytes),
  ];
}

let probe = null;

// Whether bubblewrap runs here: {available, bwrap, reason, sized}, `sized`
// when it can size a tmpfs (--size came with bubblewrap 0.9; an older one
// still sandboxes, with tmpfs sized as the kernel sizes them). Tried once.
export function sandboxAvailability() {
  if (probe) return probe;
  const bwrap = (process.env[BWRAP_ENV] || '').trim() || 'bwrap';
  const attempt = (tmpfsBytes) =>
    spawnSync(bwrap, [...baseArguments({ tmpfsBytes }), '--', 'true'], { stdio: ['ignore', 'ignore', 'pipe'], timeout: PROBE_LIMIT_MS });
  let sized = true;
  let tried = attempt(DEFAULT_TMPFS_BYTES);
  if (!tried.error && tried.status !== 0) {
    const unsized = attempt(0);
    if (!unsized.error && unsized.status === 0) {
      sized = false;
      tried = unsized;
    }
  }
  if (!tried.error && tried.status === 0) {
    probe = { available: true, bwrap, reason: '', sized };
  } else {
    const said = tried.error ? tried.error.message : String(tried.stderr ?? '').trim().split('\n')[0] || `exit ${tried.status}`;
    probe = { available: false, bwrap, reason: said, sized: false };
  }
  return probe;
}

// Test support: the next command probes again.
export function forgetSandboxProbe() {
  probe = null;
}

// The line said once when commands run without a sandbox.
export function unsandboxedNotice(reason) {
  return `[commands run without a sandbox: bubblewrap cannot run here (${reason})]`;
}

function canonical(folder) {
  try {
    return fs.realpathSync(folder);
  } catch {
    return null;
  }
}

function isWithin(inner, outer) {
  const relative = path.relative(outer, inner);
  return relative === '' || (!relative.startsWith('..') && !path.isAbsolute(relative));
}

// The folders the commands must not see, canonical and existing.
export function hiddenFolders(env = process.env) {
  let named = [];
  try {
    const parsed = JSON.parse(env[HIDDEN_FOLDERS_ENV] || '[]');
    if (Array.isArray(parsed)) named = parsed.filter((folder) => typeof folder === 'string' && path.isAbsolute(folder));
  } catch {
    named = [];
  }
  const socket = env.CURSOR_SIDECAR_GRPC_SOCKET || '';
  const candidates = [
    ...named,
    env.HOME,
    env.ORVANE_HOME,
    // the session's sockets (its message bus, its key ring)
    env.XDG_RUNTIME_DIR,
    // the installed sidecar, with the launch token file beside it
    here,
    // the bridge's address and token
    env[BRIDGE_FOLDER_ENV],
    socket ? path.dirname(socket) : '',
  ].filter((folder) => folder && path.isAbsolute(folder));
  return [...new Set(candidates.map(canonical).filter(Boolean))];
}

// The file `name` runs as: itself when it names a path, else the first on
// the search path; null when none is found.
function executablePath(name, searchPath = '') {
  if (name.includes('/')) return canonical(name);
  for (const folder of searchPath.split(':').filter((entry) => path.isAbsolute(entry))) {
    const candidate = path.join(folder, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      if (fs.statSync(candidate).isFile()) return canonical(candidate);
    } catch {
      // not here
    }
  }
  return null;
}

// Keeps the outermost of nested folders.
function outermost(folders) {
  const sorted = [...folders].sort((a, b) => a.length - b.length);
  const kept = [];
  for (const folder of sorted) if (!kept.some((outer) => isWithin(folder, outer))) kept.push(folder);
  return kept;
}

// The canonical ".git" of `project` when it lies inside it; null when there is none.
function repositoryFolderOf(project) {
  const real = canonical(path.join(project, '.git'));
  return real && isWithin(real, project) && real !== project ? real : null;
}

// The bubblewrap arguments that run `launch` in `cwd`: the project writable,
// the hidden folders replaced by empty ones (also those inside the project),
// the tool's folders read-only, and its executable where it lies in a hidden
// folder. The root folder is never hidden. `network` keeps the machine's
// network; `tmpfsBytes` (0: unsized) and `fileBytes` are the command's
// budget (sandboxLimits).
export function sandboxArguments(launch, cwd, hidden, searchPath = '', { network = false, tmpfsBytes = 0, fileBytes = DEFAULT_FILE_BYTES } = {}) {
  const project = canonical(cwd) ?? cwd;
  const args = baseArguments({ network, tmpfsBytes });
  const mask = (folder) => args.push(...tmpfsArguments(folder, tmpfsBytes));
  const hiddenHere = hidden.filter((folder) => folder !== project && path.dirname(folder) !== folder);
  for (const folder of outermost(hiddenHere.filter((folder) => !isWithin(folder, project)))) mask(folder);
  args.push('--bind', project, project);
  // The project's repository folder (or the ".git" file of a linked work
  // tree) stays read-only: its settings and hooks name programs git runs.
  const repository = repositoryFolderOf(project);
  if (repository) args.push('--ro-bind', repository, repository);
  for (const folder of outermost(hiddenHere.filter((folder) => isWithin(folder, project)))) mask(folder);
  for (const folder of launch.toolFolders ?? []) {
    const real = typeof folder === 'string' ? canonical(folder) : null;
    if (real && !isWithin(real, project)) args.push('--ro-bind', real, real);
  }
  for (const file of launch.toolFilesWritten ?? []) {
    const real = typeof file === 'string' ? canonical(file) : null;
    if (real && !isWithin(real, project)) args.push('--bind', real, real);
  }
  const executable = executablePath(launch.executable, searchPath);
  const shown = [project, ...(launch.toolFolders ?? []).map((folder) => canonical(folder)).filter(Boolean)];
  if (executable && hiddenHere.some((folder) => isWithin(executable, folder)) && !shown.some((folder) => isWithin(executable, folder))) {
    args.push('--ro-bind', executable, executable);
  }
  // The shell sets the file-size limit and then becomes the command.
  const blocks = Math.max(1, Math.ceil(fileBytes / ULIMIT_BLOCK_BYTES));
  args.push('--chdir', project, '--', '/bin/sh', '-c', 'ulimit -f "$1" && shift && exec "$@"', 'sh', String(blocks),
    launch.executable, ...launch.arguments);
  return args;
}

// The program that runs a launch and its arguments: bubblewrap with the
// sandbox, else the reaper, else the command itself. `sandboxed` says which.
// `network`: the user allowed this command the network.
export function commandLine(launch, cwd, env = process.env, { network = false } = {}) {
  const sandbox = sandboxAvailability();
  if (sandbox.available) {
    const searchPath = launch.environment?.PATH ?? env.PATH ?? '';
    const limits = sandboxLimits(env);
    const options = { network, tmpfsBytes: sandbox.sized ? limits.tmpfsBytes : 0, fileBytes: limits.fileBytes };
    return { file: sandbox.bwrap, args: sandboxArguments(launch, cwd, hiddenFolders(env), searchPath, options), sandboxed: true, reaped: false };
  }
  const reaper = (env[REAPER_ENV] || '').trim();
  if (reaper && fs.existsSync(reaper)) {
    return { file: reaper, args: [launch.executable, ...launch.arguments], sandboxed: false, reaped: true };
  }
  return { file: launch.executable, args: [...launch.arguments], sandboxed: false, reaped: false };
}
