// Starts the sidecar in-process against the scripted model server, with a
// temporary HOME for run logs and a private folder for its socket, and a
// typed client that sends the launch token.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import grpc from '@grpc/grpc-js';
import protoLoader from '@grpc/proto-loader';
import { startServer } from '../grpc_server.mjs';
import { startScriptedModelServer } from '../../tests/support/scripted_model_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const PROTO = path.join(here, '..', '..', 'proto', 'orvane', 'cursor', 'v1', 'agent.proto');
export const TOKEN = 'test-launch-token';

export function clientFor(socketPath, token = TOKEN) {
  const definition = protoLoader.loadSync(PROTO, { keepCase: true, longs: Number, defaults: true });
  const Service = grpc.loadPackageDefinition(definition).orvane.cursor.v1.CursorAgentService;
  const client = new Service(`unix:${socketPath}`, grpc.credentials.createInsecure());
  const metadata = () => {
    const m = new grpc.Metadata();
    if (token) m.set('x-orvane-launch-token', token);
    return m;
  };
  const unary = (name) => (request = {}) =>
    new Promise((resolve, reject) => client[name](request, metadata(), (error, response) => (error ? reject(error) : resolve(response))));
  return {
    raw: client,
    health: unary('Health'),
    startTurn: unary('StartTurn'),
    cancelRun: unary('CancelRun'),
    closeAgent: unary('CloseAgent'),
    probeRun: unary('ProbeRun'),
    lookupActiveRun: unary('LookupActiveRun'),
    listModels: unary('ListModels'),
    indexWorkspace: unary('IndexWorkspace'),
    // Collects a FollowRun stream until it ends; resolves with the events.
    followRun: (request) =>
      new Promise((resolve, reject) => {
        const events = [];
        const call = client.FollowRun(request, metadata());
        call.on('data', (event) => events.push({ seq: event.seq, event: event.event, payload: JSON.parse(event.payloadJson) }));
        call.on('end', () => resolve(events));
        call.on('error', reject);
      }),
    close: () => client.close(),
  };
}

export async function sidecarWith(steps) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-home-'));
  // mkdtemp makes the folder 0700, as the desktop program's runtime folder is.
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-run-'));
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-project-'));
  const model = await startScriptedModelServer({ steps });
  process.env.HOME = home;
  process.env.ORVANE_MODEL_ENDPOINT_BASE_URL = model.baseUrl;
  process.env.ORVANE_MODEL_NAME = 'scripted-model';
  const { server, socketPath, agentHost } = await startServer({ socketPath: path.join(runtime, 'agent.sock'), launchToken: TOKEN });
  const client = clientFor(socketPath);
  return {
    home,
    project,
    model,
    socketPath,
    agentHost,
    client,
    async close() {
      client.close();
      await new Promise((resolve) => server.tryShutdown(resolve));
      await model.close();
      fs.rmSync(home, { recursive: true, force: true });
      fs.rmSync(runtime, { recursive: true, force: true });
      fs.rmSync(project, { recursive: true, force: true });
    },
  };
}

export function turn(project, overrides = {}) {
  return { cwd: project, messageJson: JSON.stringify('do the task'), modelId: 'any', mode: 'agent', keepAgent: true, orvaneTools: true, ...overrides };
}

export function logLines(home, runId) {
  const file = path.join(home, '.orvane', 'cursor-run-logs', `${runId}.jsonl`);
  return fs.readFileSync(file, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
}
