// The agent sidecar: serves the agent protocol on a Unix-domain socket in the
// desktop program's private runtime folder (CURSOR_SIDECAR_GRPC_SOCKET), so
// only processes of this user can reach it or take its place. Every call must
// carry the launch token the desktop program wrote to our input at start
// (metadata "x-orvane-launch-token"); without a token we do not start, so no
// other local program can hand us tasks or read runs. When the program's end
// of our input closes, the program has gone: our runs end, and so do we.
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import grpc from '@grpc/grpc-js';
import protoLoader from '@grpc/proto-loader';
import { AgentHost, RefusedError, SIDECAR_VERSION } from './agent_host.mjs';
import { readLaunchSecrets, scrubSecretEnvironment, setSidecarSecrets } from './run_token_verify.mjs';

export { SIDECAR_VERSION };

// The oldest Node.js we run on (AbortSignal.any came in 20.3.0); package.json's
// engines field and the desktop program's check say the same.
export const MINIMUM_NODE_VERSION = '20.3.0';

const here = path.dirname(fileURLToPath(import.meta.url));
const TOKEN_KEY = 'x-orvane-launch-token';

export function nodeIsRecentEnough(version = process.versions.node, minimum = MINIMUM_NODE_VERSION) {
  const parts = (text) => String(text).replace(/^v/, '').split('.').map((part) => Number.parseInt(part, 10) || 0);
  const [have, need] = [parts(version), parts(minimum)];
  for (let i = 0; i < 3; i += 1) {
    if ((have[i] ?? 0) !== need[i]) return (have[i] ?? 0) > need[i];
  }
  return true;
}

// The socket's folder must be ours and closed to everybody else; a socket file
// left there by an earlier sidecar is removed, one somebody still listens on
// is not ours to take.
async function claimSocketPath(socketPath) {
  if (!path.isAbsolute(socketPath || '')) throw new Error('CURSOR_SIDECAR_GRPC_SOCKET must be an absolute path');
  const folder = fs.statSync(path.dirname(socketPath));
  if (!folder.isDirectory() || folder.uid !== process.getuid() || (folder.mode & 0o077) !== 0) {
    throw new Error(`refusing to listen in ${path.dirname(socketPath)}: it must be a folder of ours that only we may enter`);
  }
  let existing = null;
  try {
    existing = fs.lstatSync(socketPath);
  } catch {
    return;
  }
  if (!existing.isSocket()) throw new Error(`${socketPath} exists and is not a socket`);
  const live = await new Promise((resolve) => {
    const probe = net.connect(socketPath);
    probe.once('connect', () => {
      probe.destroy();
      resolve(true);
    });
    probe.once('error', () => resolve(false));
  });
  if (live) throw new Error(`the socket ${socketPath} is in use by another program`);
  fs.unlinkSync(socketPath);
}

function protoPath() {
  const candidates = [
    path.join(here, 'proto', 'orvane', 'cursor', 'v1', 'agent.proto'),
    path.join(here, '..', 'proto', 'orvane', 'cursor', 'v1', 'agent.proto'),
  ];
  const found = candidates.find((file) => fs.existsSync(file));
  if (!found) throw new Error('agent.proto not found next to the sidecar');
  return found;
}

function tokenMatches(expected, metadata) {
  const given = metadata.get(TOKEN_KEY)[0];
  if (typeof given !== 'string') return false;
  const a = Buffer.from(given);
  const b = Buffer.from(expected);
  return a.length === b.length && crypto.timingSafeEqual(a, b);
}

export function createService(host, launchToken) {
  const guard = (handler) => (call, callback) => {
    if (!tokenMatches(launchToken, call.metadata)) {
      callback({ code: grpc.status.UNAUTHENTICATED, details: 'missing or wrong launch token' });
      return;
    }
    Promise.resolve()
      .then(() => handler(call.request))
      .then((response) => callback(null, response))
      .catch((error) => {
        const code = error instanceof RefusedError ? grpc.status[error.grpcCode] : grpc.status.INTERNAL;
        callback({ code, details: error.message });
      });
  };
  return {
    Health: guard(() => host.health()),
    StartTurn: guard((request) => host.startTurn(request)),
    CancelRun: guard((request) => ({ ok: host.cancel(request.runId) })),
    CloseAgent: guard((request) => ({ ok: host.closeAgent(request.agentId) })),
    ProbeRun: guard((request) => host.probe(request.runId)),
    LookupActiveRun: guard((request) => host.lookupActiveRun(request.agentId)),
    ListModels: guard(async (request) => ({ modelsJson: JSON.stringify({ models: await host.listModels(request.apiKey) }) })),
    IndexWorkspace: guard((request) => host.indexWorkspace(request.cwd, request.respectIgnore)),
    FollowRun(call) {
      if (!tokenMatches(launchToken, call.metadata)) {
        call.destroy({ code: grpc.status.UNAUTHENTICATED, details: 'missing or wrong launch token' });
        return;
      }
      const { runId, afterSeq } = call.request;
      let stop = null;
      const write = (row) => {
        call.write({ seq: row.seq, event: row.event, payloadJson: row.payloadJson ?? JSON.stringify(row.payload ?? {}) });
        if (row.event === 'done' || row.event === 'error') {
          stop?.();
          call.end();
        }
      };
      stop = host.follow(runId, afterSeq || 0, write);
      if (stop !== null && !host.store.runs.has(runId)) {
        // a replayed log without a terminal event ends here
        if (!call.writableEnded) call.end();
        return;
      }
      if (stop === null) {
        call.destroy({ code: grpc.status.NOT_FOUND, details: `no run ${runId}` });
        return;
      }
      call.on('cancelled', () => stop?.());
    },
  };
}

export async function startServer({ socketPath = process.env.CURSOR_SIDECAR_GRPC_SOCKET || '', launchToken = '' } = {}) {
  if (!launchToken) throw new Error('no launch token');
  await claimSocketPath(socketPath);
  const definition = protoLoader.loadSync(protoPath(), { keepCase: true, longs: Number, defaults: true });
  const proto = grpc.loadPackageDefinition(definition).orvane.cursor.v1;
  const server = new grpc.Server();
  const agentHost = new AgentHost();
  server.addService(proto.CursorAgentService.service, createService(agentHost, launchToken));
  await new Promise((resolve, reject) => {
    server.bindAsync(`unix:${socketPath}`, grpc.ServerCredentials.createInsecure(), (error) => (error ? reject(error) : resolve()));
  });
  return { server, socketPath, agentHost };
}

// The desktop program holds our input open for as long as it lives, so its
// end (a kill -9 included) closes the input: then the program has gone, and
// with it whoever would follow, answer or build on our runs. Every run ends
// (its commands with it, its log with its terminal event) and so do we.
export function endWithProgram(input, agentHost, exit = (code) => process.exit(code)) {
  let gone = false;
  const onGone = () => {
    if (gone) return;
    gone = true;
    agentHost.endEveryRun('program_gone', 'The program that started this turn ended; the turn was stopped there.');
    exit(0);
  };
  input.on('data', () => {});
  input.once('end', onGone);
  input.once('close', onGone);
  input.once('error', onGone);
  if (input.readableEnded || input.destroyed) onGone();
  else input.resume();
}

async function main() {
  // Whatever secret an environment brought is not kept where our commands
  // would inherit it.
  scrubSecretEnvironment();
  if (!nodeIsRecentEnough()) throw new Error(`Node.js ${MINIMUM_NODE_VERSION} or later is needed (this is ${process.versions.node})`);
  const secrets = await readLaunchSecrets();
  setSidecarSecrets(secrets);
  const { socketPath, agentHost } = await startServer({ launchToken: secrets.launchToken });
  endWithProgram(process.stdin, agentHost);
  process.stdout.write(`grpc_server: listening on ${socketPath} (version ${SIDECAR_VERSION})\n`);
  loadHttpClient();
}

// Node.js loads and compiles its HTTP client (fetch) on first use, which costs
// tens of milliseconds: without this the first turn's first model request
// would wait for it. Loaded once we listen, while no turn waits; touching one
// of its classes loads the whole client, and nothing is sent.
function loadHttpClient() {
  return typeof globalThis.Response === 'function';
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    process.stderr.write(`grpc_server: ${error.message}\n`);
    process.exit(2);
  });
}
