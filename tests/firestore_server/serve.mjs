// Serves the independent Firestore server (as tests/firestore_server's
// lockfile pins it, installed in .cache/firestore_server) on 127.0.0.1 at a
// port the system picks, and prints {"port": N} once it listens.
//
// Each line on standard input is a command, answered by a line on standard
// output:
//   drop   ends every open Listen call with UNAVAILABLE, as a lost connection
//          would; answers {"dropped": N}
// The server stops when standard input closes.
//
// Usage: node serve.mjs
// Exits 3 with a message when the server is not installed.

import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const installed = path.join(here, '..', '..', '.cache', 'firestore_server', 'package.json');
if (!fs.existsSync(installed)) {
  console.error('the independent Firestore server is not installed in .cache/firestore_server (./dev build installs it)');
  process.exit(3);
}
const require = createRequire(installed);
const { FirestoreServer } = require('@firestore-emulator/server');
const { ServerCredentials, status } = require('@grpc/grpc-js');

const firestore = new FirestoreServer();
// The package's start() listens on every interface; the tests want loopback
// only, on a port nobody else holds, so its gRPC server is bound here.
const grpcServer = firestore.server;

// The server answers a Listen request inside a stream event, where an
// unserved part of a target throws past gRPC: the stream ends with that error
// instead of the process.
const listens = new Set();
const listenPath = '/google.firestore.v1.Firestore/Listen';
const listen = grpcServer.handlers.get(listenPath);
if (!listen) {
  console.error('the independent Firestore server has no Listen handler');
  process.exit(3);
}
const serveListen = listen.func;
listen.func = (call) => {
  listens.add(call);
  const forget = () => listens.delete(call);
  // The package keeps a Listen call open after the client closes its side,
  // which leaves the client waiting on shutdown; the call ends with it here,
  // as the service ends it.
  call.on('end', () => {
    forget();
    call.end();
  });
  call.on('close', forget);
  call.on('error', forget);
  const emit = call.emit.bind(call);
  call.emit = (event, ...args) => {
    if (event !== 'data') return emit(event, ...args);
    try {
      return emit(event, ...args);
    } catch (error) {
      emit('error', { code: status.UNIMPLEMENTED, details: String(error?.message ?? error) });
      return true;
    }
  };
  serveListen(call);
};

const port = await new Promise((resolve, reject) => {
  grpcServer.bindAsync('127.0.0.1:0', ServerCredentials.createInsecure(), (error, bound) =>
    (error ? reject(error) : resolve(bound)));
});
console.log(JSON.stringify({ port }));

const input = readline.createInterface({ input: process.stdin });
input.on('line', (line) => {
  const command = line.trim();
  if (command === 'drop') {
    const open = [...listens];
    listens.clear();
    for (const call of open) call.emit('error', { code: status.UNAVAILABLE, details: 'The stream was dropped.' });
    console.log(JSON.stringify({ dropped: open.length }));
  } else if (command) {
    console.log(JSON.stringify({ error: `unknown command ${command}` }));
  }
});
input.on('close', () => {
  firestore.stop();
  process.exit(0);
});
