// Starts the sidecar in-process against the scripted model server, with a
// temporary HOME for run logs and a private folder for its socket, and a
// typed client that sends the launch token; the project's bridge is a fake of
// the desktop program's (programBridge).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import grpc from '@grpc/grpc-js';
import protoLoader from '@grpc/proto-loader';
import { startServer } from '../grpc_server.mjs';
import { BRIDGE_FOLDER_ENV, discoveryFile } from '../ide_bridge.mjs';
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

// Names the bridge at `url` for `project`, as the program does: in its bridge
// folder (one temporary folder for the test process, made on first use).
export function writeDiscovery(project, url) {
  if (!process.env[BRIDGE_FOLDER_ENV]) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'sidecar-bridge-'));
    process.env[BRIDGE_FOLDER_ENV] = folder;
    process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  }
  fs.writeFileSync(discoveryFile(project), JSON.stringify({ verifyBridgeUrl: url }), { mode: 0o600 });
}

// How the fake program answers a command by default: run it with
// the shell, so the runner's behaviour can be shown on any command line. The
// program's own rules are the C++ side's and are tested there.
export const shellLaunch = (command) => ({ launch: { executable: '/bin/sh', arguments: ['-c', command] } });

// A fake of the desktop program's bridge, in this process, named by the
// project's discovery file (writeDiscovery): "/command" answers with `decide(command)`,
// "/ask" with `ask(body)`. `requests` records every call's route and body.
export async function programBridge(project, { decide = shellLaunch, ask = () => ({ answer: 'yes' }) } = {}) {
  const requests = [];
  const bridge = { decide, ask, requests };
  const server = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', async () => {
      const parsed = JSON.parse(body || '{}');
      requests.push({ url: request.url, body: parsed });
      const route = new URL(request.url, 'http://x').pathname;
      const answer = route === '/command' ? await bridge.decide(parsed.command) : await bridge.ask(parsed);
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify(answer));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  writeDiscovery(project, `http://127.0.0.1:${server.address().port}/verify?token=t`);
  bridge.close = () => new Promise((resolve) => server.close(resolve));
  return bridge;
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
  const bridge = await programBridge(project);
  return {
    home,
    project,
    model,
    socketPath,
    agentHost,
    client,
    bridge,
    async close() {
      client.close();
      await new Promise((resolve) => server.tryShutdown(resolve));
      await model.close();
      await bridge.close();
      fs.rmSync(home, { recursive: true, force: true });
      fs.rmSync(runtime, { recursive: true, force: true });
      fs.rmSync(project, { recursive: true, force: true });
    },
  };
}

// A command's output without the line said once where commands run without a
// sandbox (the same tests pass where bubblewrap runs and where it cannot).
export function withoutNotice(text) {
  return String(text).replace(/^\[commands run without a sandbox: [^\n]*\]\n/, '');
}

// The program's command reaper: the build's, as ctest names it, else none.
export function reaperPath() {
  const named = (process.env.ORVANE_AGENT_REAPER || '').trim();
  return named && fs.existsSync(named) ? named : null;
}

export function turn(project, overrides = {}) {
  return { cwd: project, messageJson: JSON.stringify('do the task'), modelId: 'any', mode: 'agent', keepAgent: true, orvaneTools: true, ...overrides };
}

export function logLines(home, runId) {
  const file = path.join(home, '.orvane', 'cursor-run-logs', `${runId}.jsonl`);
  return fs.readFileSync(file, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
}
