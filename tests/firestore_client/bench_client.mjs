// The benchmark peer of the cloud store: the page query of the document
// table's "bench" entry (tests/platform/firebase/document_cases.json) and a
// listener's first snapshot of it, through the official Firestore Node client
// against the server FIRESTORE_EMULATOR_HOST names. Prints one JSON line:
// {"query page of 10": [ms per round], "listener's first snapshot": [...]}.
//
// Usage: node bench_client.mjs CASES.json PROJECT_ID ROUNDS
// Exits 3 with a message when the client is not installed.

import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const installed = path.join(here, '..', '..', '.cache', 'firestore_client', 'package.json');
if (!fs.existsSync(installed)) {
  console.error('the Firestore Node client is not installed in .cache/firestore_client (./dev build installs it)');
  process.exit(3);
}
const require = createRequire(installed);
const { Firestore } = require('@google-cloud/firestore');

const [casesFile, projectId, rounds] = process.argv.slice(2);
const spec = JSON.parse(fs.readFileSync(casesFile, 'utf8')).bench.pageQuery;
const db = new Firestore({ projectId, preferRest: false });

let query = db.collection(spec.collection);
for (const [field, op, value] of spec.where || []) query = query.where(field, op, value);
for (const [field, direction] of spec.orderBy || []) query = query.orderBy(field, direction || 'asc');
query = query.limit(spec.limit);

const milliseconds = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const figures = { 'query page of 10': [], "listener's first snapshot": [] };
// One call first, so that the channel's start is no round's cost (as the
// cloud store's first call, made before its rounds by the writes).
await query.get();
for (let round = 0; round < Number(rounds); ++round) {
  let start = process.hrtime.bigint();
  const page = await query.get();
  if (page.size !== spec.limit) throw new Error('the page query failed');
  figures['query page of 10'].push(milliseconds(start));

  start = process.hrtime.bigint();
  await new Promise((resolve, reject) => {
    const unsubscribe = query.onSnapshot((snapshot) => {
      unsubscribe();
      if (snapshot.size !== spec.limit) reject(new Error('the listener failed'));
      else resolve();
    }, reject);
  });
  figures["listener's first snapshot"].push(milliseconds(start));
}
console.log(JSON.stringify(figures));
await db.terminate();
