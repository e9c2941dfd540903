// Runs every case of firebase/rules_cases.json against firestore.rules and
// storage.rules on the Firebase emulators (the pinned CLI in .cache/firebase,
// started here on free loopback ports, stopped at the end). Exit 0: every case
// decided as the table says; 1: some did not; 77: the emulators cannot run on
// this machine (the reason is printed).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(process.argv[2] ?? path.join(import.meta.dirname, '..', '..'));
const cache = path.join(root, '.cache', 'firebase');
const cli = path.join(cache, 'node_modules', 'firebase-tools', 'lib', 'bin', 'firebase.js');
const skip = (why) => {
  console.log(`SKIPPED: the Firebase emulators cannot run here: ${why}`);
  process.exit(77);
};
if (!fs.existsSync(cli)) skip('the Firebase CLI is not installed in .cache/firebase (./dev build installs it)');

const table = JSON.parse(fs.readFileSync(path.join(root, 'firebase', 'rules_cases.json'), 'utf8'));
const projectId = 'demo-orvane-rules';

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.on('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

const ports = { firestore: await freePort(), storage: await freePort(), hub: await freePort(), logging: await freePort() };
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-rules-'));
const home = path.join(folder, 'home');
fs.mkdirSync(home);
fs.writeFileSync(path.join(folder, 'firebase.json'), JSON.stringify({
  firestore: { rules: path.join(root, 'firebase', 'firestore.rules') },
  storage: { rules: path.join(root, 'firebase', 'storage.rules') },
  emulators: {
    firestore: { host: '127.0.0.1', port: ports.firestore },
    storage: { host: '127.0.0.1', port: ports.storage },
    hub: { host: '127.0.0.1', port: ports.hub },
    logging: { host: '127.0.0.1', port: ports.logging },
    ui: { enabled: false },
  },
}));

let output = '';
const emulators = spawn(process.execPath, [cli, 'emulators:start', '--only', 'firestore,storage', '--project', projectId], {
  cwd: folder,
  env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), CI: 'true', NO_UPDATE_NOTIFIER: '1',
         FIRESTORE_EMULATOR_HOST: '', FIREBASE_STORAGE_EMULATOR_HOST: '' },
  stdio: ['ignore', 'pipe', 'pipe'],
});
emulators.stdout.on('data', (chunk) => { output += chunk; });
emulators.stderr.on('data', (chunk) => { output += chunk; });
let exited = false;
emulators.on('exit', () => { exited = true; });

const stop = async () => {
  if (!exited) {
    emulators.kill('SIGTERM');
    for (let i = 0; i < 200 && !exited; ++i) await new Promise((r) => setTimeout(r, 100));
    if (!exited) emulators.kill('SIGKILL');
  }
  fs.rmSync(folder, { recursive: true, force: true });
};

const answers = async (port) => {
  try {
    await fetch(`http://127.0.0.1:${port}/`);
    return true;
  } catch {
    return false;
  }
};
const deadline = Date.now() + 180000;
while (!exited && Date.now() < deadline && !((await answers(ports.firestore)) && (await answers(ports.storage))))
  await new Promise((r) => setTimeout(r, 250));
if (exited || Date.now() >= deadline) {
  await stop();
  const reason = output.split('\n').find((line) => /Error:|Could not|download/i.test(line)) ?? output.slice(-400);
  skip(reason.trim());
}

const require = createRequire(path.join(cache, 'package.json'));
const testing = require('@firebase/rules-unit-testing');
const testEnv = await testing.initializeTestEnvironment({
  projectId,
  firestore: { host: '127.0.0.1', port: ports.firestore, rules: fs.readFileSync(path.join(root, 'firebase', 'firestore.rules'), 'utf8') },
  storage: { host: '127.0.0.1', port: ports.storage, rules: fs.readFileSync(path.join(root, 'firebase', 'storage.rules'), 'utf8') },
});

// A field path with dots ("memberRoles.invitee1") is one update path in both stores.
const decide = async (context, row) => {
  const db = context.firestore();
  const storage = context.storage();
  switch (row.op) {
    case 'get': return db.doc(row.path).get();
    case 'set': return db.doc(row.path).set(row.data ?? {});
    case 'update': return db.doc(row.path).update(row.data ?? {});
    case 'delete': return db.doc(row.path).delete();
    case 'list': {
      let query = db.collection(row.path);
      for (const [field, op, value] of row.where ?? []) query = query.where(field, op, value);
      return query.get();
    }
    case 'file-read': return storage.ref(row.path).getMetadata();
    case 'file-write':
      return storage.ref(row.path).put(row.bytes === undefined ? new TextEncoder().encode('bytes') : new Uint8Array(row.bytes));
    case 'file-delete': return storage.ref(row.path).delete();
    case 'file-list': return storage.ref(row.path).list({ maxResults: 100 });
    default: throw new Error(`unknown op ${row.op}`);
  }
};

let failures = 0;
try {
  for (const row of table.cases) {
    await testEnv.clearFirestore();
    await testEnv.clearStorage();
    await testEnv.withSecurityRulesDisabled(async (admin) => {
      const db = admin.firestore();
      for (const [docPath, data] of Object.entries(table.world)) await db.doc(docPath).set(data);
      const storage = admin.storage();
      for (const [objectPath, text] of Object.entries(table.files))
        await storage.ref(objectPath).put(new TextEncoder().encode(text));
    });
    const context = row.as === null ? testEnv.unauthenticatedContext() : testEnv.authenticatedContext(row.as);
    let allowed;
    try {
      await decide(context, row);
      allowed = true;
    } catch (error) {
      const code = String(error?.code ?? '');
      if (!/permission-denied|unauthorized|PERMISSION_DENIED/i.test(code + ' ' + error?.message))
        console.log(`  ${row.name}: failed for another reason: ${code} ${error?.message}`);
      allowed = false;
    }
    if (allowed !== row.allowed) {
      ++failures;
      console.log(`FAIL ${row.name}: ${allowed ? 'allowed' : 'refused'}, the table says ${row.allowed ? 'allowed' : 'refused'}`);
    }
  }
} finally {
  await testEnv.cleanup();
  await stop();
}
console.log(`${table.cases.length - failures} of ${table.cases.length} cases decided as the table says`);
process.exit(failures === 0 ? 0 : 1);
