// The IDE's loopback bridge, whose address and access token the program's
// discovery file for the project names: in the program's bridge folder
// (ORVANE_AGENT_BRIDGE_FOLDER, in its data folder), the file named by the
// SHA-256 of the project's canonical path. It lies outside the project, so
// neither a commit nor the agent's commands reach it (the sandbox hides the
// folder). It is still trusted only as far as the listener on the port it
// names is the desktop program that started this sidecar (our parent), or
// this process itself: on Linux /proc says which process holds the listening
// socket. Elsewhere the file is taken as it is.
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

export const BRIDGE_FOLDER_ENV = 'ORVANE_AGENT_BRIDGE_FOLDER';
const LOOPBACK_HOSTS = ['127.0.0.1', 'localhost', '[::1]'];

// The discovery file of the project in `cwd`, or null without a bridge folder.
export function discoveryFile(cwd, env = process.env) {
  const folder = String(env[BRIDGE_FOLDER_ENV] ?? '').trim();
  if (!folder || !path.isAbsolute(folder)) return null;
  let root;
  try {
    root = fs.realpathSync(cwd);
  } catch {
    root = path.resolve(cwd);
  }
  const digest = createHash('sha256').update(root.replaceAll('\\', '/'), 'utf8').digest('hex');
  return path.join(folder, `${digest}.json`);
}

// The inodes of the sockets that listen on `port` (TCP over IPv4 or IPv6), or
// null where /proc does not tell.
function listeningInodes(port) {
  let readable = false;
  const inodes = new Set();
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text;
    try {
      text = fs.readFileSync(table, 'utf8');
    } catch {
      continue;
    }
    readable = true;
    for (const line of text.split('\n').slice(1)) {
      // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode"
      const fields = line.trim().split(/\s+/);
      if (fields.length < 10 || fields[3] !== '0A') continue;
      if (Number.parseInt(fields[1].split(':').at(-1), 16) === port) inodes.add(fields[9]);
    }
  }
  return readable ? inodes : null;
}

function holdsSocket(pid, inodes) {
  let fds;
  try {
    fds = fs.readdirSync(`/proc/${pid}/fd`);
  } catch {
    return false;
  }
  for (const fd of fds) {
    try {
      const target = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
      const match = /^socket:\[(\d+)\]$/.exec(target);
      if (match && inodes.has(match[1])) return true;
    } catch {
      // closed meanwhile
    }
  }
  return false;
}

// Whether the listener on `port` belongs to one of `pids`; true where that
// cannot be told (no /proc).
export function listenerBelongsTo(port, pids) {
  const inodes = listeningInodes(port);
  if (inodes === null) return true;
  if (inodes.size === 0) return false;
  return pids.some((pid) => pid > 1 && holdsSocket(pid, inodes));
}

// The address of `route` on the bridge the discovery file of `cwd` names,
// with its token. Throws when there is no file, the address is not on the
// loopback interface, or the listener there is not the program's.
export function bridgeAddress(cwd, route) {
  let url;
  try {
    url = new URL(JSON.parse(fs.readFileSync(discoveryFile(cwd), 'utf8')).verifyBridgeUrl);
  } catch {
    throw new Error('the IDE bridge is not available (no discovery file)');
  }
  if (!LOOPBACK_HOSTS.includes(url.hostname) || url.protocol !== 'http:') {
    throw new Error('the IDE bridge address is not a loopback address');
  }
  const port = Number(url.port || 80);
  if (!listenerBelongsTo(port, [process.ppid, process.pid])) {
    throw new Error(`the IDE bridge address names port ${port}, where the program that started the agent does not listen`);
  }
  url.pathname = route;
  return url;
}

// POSTs `body` with the project root to `route`; the parsed answer, or its
// text as {answer} when it is not JSON. Throws on an answer other than 2xx.
export async function callBridge(cwd, route, body, signal) {
  const response = await fetch(bridgeAddress(cwd, route), {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    // The bridge takes a call only for the project it names.
    body: JSON.stringify({ ...body, projectRoot: cwd }),
    signal,
  });
  const text = await response.text();
  if (!response.ok) {
    let code = '';
    try {
      code = String(JSON.parse(text).error ?? '');
    } catch {
      // no JSON
    }
    throw new Error(`the IDE bridge answered ${response.status}${code ? ` (${code})` : ''}`);
  }
  try {
    return JSON.parse(text);
  } catch {
    return { answer: text };
  }
}
