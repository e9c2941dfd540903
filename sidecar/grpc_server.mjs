// The agent sidecar: serves the agent protocol on the loopback address.
// Every call must carry the launch token the desktop client started us with
// (metadata "x-orvane-launch-token"); without a token we do not start, so no
// other local program can hand us tasks or read runs.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import grpc from '@grpc/grpc-js';
import protoLoader from '@grpc/proto-loader';
import { AgentHost, RefusedError, SIDECAR_VERSION } from './agent_host.mjs';

export { SIDECAR_VERSION };

const here = path.dirname(fileURLToPath(import.meta.url));
const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '::1']);
const TOKEN_KEY = 'x-orvane-launch-token';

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
        call.write({ seq: row.seq, event: row.event, payloadJson: JSON.stringify(row.payload ?? {}) });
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

export async function startServer({ host = process.env.CURSOR_SIDECAR_GRPC_HOST || '127.0.0.1', port = Number(process.env.CURSOR_SIDECAR_GRPC_PORT || 47821), launchToken = process.env.ORVANE_SIDECAR_LAUNCH_TOKEN || '' } = {}) {
  if (!LOOPBACK_HOSTS.has(host)) throw new Error(`refusing to listen on ${host}: loopback only`);
  if (!launchToken) throw new Error('ORVANE_SIDECAR_LAUNCH_TOKEN is not set');
  const definition = protoLoader.loadSync(protoPath(), { keepCase: true, longs: Number, defaults: true });
  const proto = grpc.loadPackageDefinition(definition).orvane.cursor.v1;
  const server = new grpc.Server();
  const agentHost = new AgentHost();
  server.addService(proto.CursorAgentService.service, createService(agentHost, launchToken));
  const address = host === '::1' ? `[::1]:${port}` : `${host}:${port}`;
  const boundPort = await new Promise((resolve, reject) => {
    server.bindAsync(address, grpc.ServerCredentials.createInsecure(), (error, bound) => (error ? reject(error) : resolve(bound)));
  });
  return { server, port: boundPort, agentHost };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  startServer()
    .then(({ port }) => process.stdout.write(`grpc_server: listening on 127.0.0.1:${port} (version ${SIDECAR_VERSION})\n`))
    .catch((error) => {
      process.stderr.write(`grpc_server: ${error.message}\n`);
      process.exit(2);
    });
}
