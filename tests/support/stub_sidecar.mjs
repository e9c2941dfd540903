// A stand-in listener for the sidecar lifecycle tests: serves the agent
// protocol's Health on the socket CURSOR_SIDECAR_GRPC_SOCKET, answering
// STUB_VERSION and STUB_ACTIVE_RUNS, only to calls that carry
// ORVANE_SIDECAR_LAUNCH_TOKEN (the sidecar's own token check). Prints
// "listening" once bound.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createService } from '../../sidecar/grpc_server.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'sidecar', 'package.json'));
const grpc = require('@grpc/grpc-js');
const protoLoader = require('@grpc/proto-loader');

const definition = protoLoader.loadSync(path.join(root, 'proto', 'orvane', 'cursor', 'v1', 'agent.proto'), {
  keepCase: true,
  longs: Number,
  defaults: true,
});
const proto = grpc.loadPackageDefinition(definition).orvane.cursor.v1;
const host = {
  health: () => ({
    version: process.env.STUB_VERSION || '2.0.16',
    activeRuns: Number(process.env.STUB_ACTIVE_RUNS || 0),
    pendingSends: 0,
    protoMajor: 1,
  }),
};
const server = new grpc.Server();
server.addService(proto.CursorAgentService.service, createService(host, process.env.ORVANE_SIDECAR_LAUNCH_TOKEN || ''));
server.bindAsync(`unix:${process.env.CURSOR_SIDECAR_GRPC_SOCKET}`, grpc.ServerCredentials.createInsecure(), (error) => {
  if (error) {
    process.stderr.write(`${error.message}\n`);
    process.exit(2);
  }
  process.stdout.write('listening\n');
});
