// Runs the document cases (tests/platform/firebase/document_cases.json) with
// the official Firestore Node client against the server FIRESTORE_EMULATOR_HOST
// names, printing one JSON line per step: {"case", "step", "out"}.
//
// A listener's "drop" step prints {"drop": true} and waits for a line on
// standard input: the caller ends the server's Listen streams meanwhile.
//
// Cases the table skips on SERVER ("skip": {SERVER: reason}) are not run.
//
// Usage: node run_cases.mjs CASES.json PROJECT_ID [SERVER]
// Exits 3 with a message when the client is not installed.

import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const installed = path.join(here, '..', '..', '.cache', 'firestore_client', 'package.json');
if (!fs.existsSync(installed)) {
  console.error('the Firestore Node client is not installed in .cache/firestore_client (./dev build installs it)');
  process.exit(3);
}
const require = createRequire(installed);
const { Firestore, FieldValue, FieldPath, Timestamp } = require('@google-cloud/firestore');

const [casesFile, projectId, server] = process.argv.slice(2);
const table = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const cases = table.cases.filter((testCase) => !(server && testCase.skip && server in testCase.skip));
const db = new Firestore({ projectId, preferRest: false });

const input = readline.createInterface({ input: process.stdin });
const lines = input[Symbol.asyncIterator]();

// The table's value form: {"$double": x}, transforms as {"$serverTime": true},
// {"$increment": n}, {"$arrayUnion": [...]}, {"$arrayRemove": [...]}, {"$delete": true}.
function toClient(value) {
  if (Array.isArray(value)) return value.map(toClient);
  if (value === null || typeof value !== 'object') return value;
  if ('$double' in value) return value.$double;
  if ('$serverTime' in value) return FieldValue.serverTimestamp();
  if ('$increment' in value) return FieldValue.increment(toClient(value.$increment));
  if ('$arrayUnion' in value) return FieldValue.arrayUnion(...value.$arrayUnion.map(toClient));
  if ('$arrayRemove' in value) return FieldValue.arrayRemove(...value.$arrayRemove.map(toClient));
  if ('$delete' in value) return FieldValue.delete();
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, toClient(v)]));
}

// Values as the runners print them: timestamps as "$timestamp" (their
// instants differ between runs), maps with sorted keys.
function fromClient(value) {
  if (value instanceof Timestamp) return '$timestamp';
  if (Array.isArray(value)) return value.map(fromClient);
  if (value === null || typeof value !== 'object') return value;
  const out = {};
  for (const key of Object.keys(value).sort()) out[key] = fromClient(value[key]);
  return out;
}

function documentOut(snapshot, times) {
  if (!snapshot.exists) return { id: snapshot.id, missing: true };
  const out = { id: snapshot.id, data: fromClient(snapshot.data()) };
  if (times) out.updated = snapshot.updateTime instanceof Timestamp ? '$timestamp' : null;
  return out;
}

// When the document was made, against its last write.
function createdOut(snapshot) {
  const { createTime: made, updateTime: last } = snapshot;
  if (!(made instanceof Timestamp) || !(last instanceof Timestamp)) return 'no times';
  if (made.isEqual(last)) return 'at the last write';
  const before = made.seconds < last.seconds || (made.seconds === last.seconds && made.nanoseconds < last.nanoseconds);
  return before ? 'before the last write' : 'after the last write';
}

// gRPC status numbers in the store's words, as the cloud store maps them.
const codes = { 3: 'invalid-argument', 5: 'not-found', 4: 'deadline-exceeded', 7: 'permission-denied',
  16: 'permission-denied', 10: 'aborted', 9: 'invalid-argument', 6: 'invalid-argument' };
function errorOut(error) {
  const code = codes[error.code];
  if (code) return { error: code };
  // A reply the client cannot read fails inside the client: named by the
  // step that met it.
  if (typeof error.code !== 'number') return { error: `client: ${error.message}` };
  // A status the store has no word for is printed as its number.
  return { error: `status ${error.code}` };
}

function updateData(data) {
  // Keys of an update are field paths; their values are written as given.
  return Object.fromEntries(Object.entries(data).map(([k, v]) => [k, toClient(v)]));
}

function buildQuery(spec) {
  let query = db.collection(spec.collection);
  const filters = (spec.where || []).map(([field, op, value]) =>
    field === '__id__' ? [FieldPath.documentId(), op, value.map((id) => db.collection(spec.collection).doc(id))]
      : [field, op, toClient(value)]);
  for (const [field, op, value] of filters) query = query.where(field, op, value);
  for (const [field, direction] of spec.orderBy || []) query = query.orderBy(field, direction || 'asc');
  if (spec.limit !== undefined) query = query.limit(spec.limit);
  if (spec.limitToLast !== undefined) query = query.limitToLast(spec.limitToLast);
  return query;
}

async function cursorArgs(cursor) {
  if (cursor.doc) return [await db.doc(cursor.doc).get()];
  return cursor.values.map(toClient);
}

async function runQuery(spec) {
  let query = buildQuery(spec);
  if (spec.startAt) query = query.startAt(...(await cursorArgs(spec.startAt)));
  if (spec.startAfter) query = query.startAfter(...(await cursorArgs(spec.startAfter)));
  if (spec.endAt) query = query.endAt(...(await cursorArgs(spec.endAt)));
  if (spec.endBefore) query = query.endBefore(...(await cursorArgs(spec.endBefore)));
  const snapshot = await query.get();
  return snapshot.docs.map((document) => documentOut(document, spec.times));
}

function addWrite(batch, write) {
  if (write.set) batch.set(db.doc(write.set), toClient(write.data));
  else if (write.merge) batch.set(db.doc(write.merge), toClient(write.data), { merge: true });
  else if (write.update && write.since) batch.update(db.doc(write.update), updateData(write.data), { lastUpdateTime: write.since });
  else if (write.update) batch.update(db.doc(write.update), updateData(write.data));
  else if (write.delete) batch.delete(db.doc(write.delete), write.exists ? { exists: true } : undefined);
  else throw new Error(`unknown write ${JSON.stringify(write)}`);
}

// An update with "lastUpdate" is conditioned on the update time of a read
// made first; "stale" writes the document once more after that read.
async function withUpdateTime(write) {
  if (!write.lastUpdate) return write;
  const ref = db.doc(write.update);
  const read = await ref.get();
  if (write.lastUpdate === 'stale') await ref.update({ touched: FieldValue.increment(1) });
  return { ...write, since: read.updateTime };
}

// With "report", each write's result read against the document after the
// commit: "same" when the update time the write reported is the one a read
// gives, "deleted" for a delete whose result carries the commit's time.
async function commit(writes, report) {
  const batch = db.batch();
  for (const write of writes) addWrite(batch, await withUpdateTime(write));
  const results = await batch.commit();
  if (!report) return 'ok';
  const out = [];
  for (let i = 0; i < Math.max(writes.length, results.length); ++i) {
    const write = writes[i];
    const result = results[i];
    if (!write) { out.push('extra result'); continue; }
    if (!result) { out.push('no result'); continue; }
    const docPath = write.set || write.merge || write.update || write.delete;
    const read = await db.doc(docPath).get();
    if (write.delete) out.push(!read.exists && result.writeTime instanceof Timestamp ? 'deleted' : 'not deleted');
    else out.push(read.exists && result.writeTime.isEqual(read.updateTime) ? 'same' : 'differs');
  }
  return { results: out };
}

async function transaction(spec) {
  if (spec.readOnly) {
    return db.runTransaction(async (t) => {
      const read = await t.getAll(...spec.readOnly.map((p) => db.doc(p)));
      return read.map((document) => documentOut(document));
    }, { readOnly: true });
  }
  // Read the document, let another writer change it on the first attempt,
  // then write the read value plus one: the commit conflicts and is retried.
  // With "create", the document is missing when first read and the other
  // writer makes it: the transaction writes with a merge.
  let attempts = 0;
  const ref = db.doc(spec.increment);
  const field = spec.field;
  await db.runTransaction(async (t) => {
    attempts += 1;
    const snapshot = await t.get(ref);
    if (attempts === 1) {
      if (spec.create) await ref.set({ [field]: toClient(spec.meanwhile) });
      else await ref.update({ [field]: toClient(spec.meanwhile) });
    }
    const next = { [field]: (snapshot.get(field) ?? 0) + 1 };
    if (spec.create) t.set(ref, next, { merge: true });
    else t.update(ref, next);
  });
  return { attempts };
}

function snapshotOut(snapshot) {
  const changes = snapshot.docChanges().map((change) => [change.type, change.doc.id]);
  changes.sort((a, b) => (a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0));
  return { docs: snapshot.docs.map((document) => documentOut(document)), changes };
}

async function listen(spec) {
  const seen = [];
  let wake = null;
  let failure = null;
  // A document listener ("doc") prints each snapshot of its document.
  const target = spec.doc ? db.doc(spec.doc) : buildQuery(spec.query);
  const unsubscribe = target.onSnapshot((snapshot) => {
    seen.push(spec.doc ? documentOut(snapshot) : snapshotOut(snapshot));
    if (wake) wake();
  }, (error) => {
    failure = error;
    if (wake) wake();
  });
  const next = async (count) => {
    const deadline = Date.now() + 10000;
    while (seen.length < count && !failure && Date.now() < deadline)
      await new Promise((resolve) => { wake = resolve; setTimeout(resolve, 100); });
  };
  try {
    await next(1);
    for (const step of spec.then) {
      if (step === 'drop') {
        console.log(JSON.stringify({ drop: true }));
        await lines.next();
        continue;
      }
      const before = seen.length;
      await commit(step);
      await next(before + 1);
    }
    // Nothing further comes after the last change.
    await new Promise((resolve) => setTimeout(resolve, 300));
  } finally {
    unsubscribe();
  }
  if (failure) return { snapshots: seen, error: errorOut(failure).error };
  return { snapshots: seen };
}

async function runStep(step) {
  try {
    if (step.get) {
      const options = step.mask ? [{ fieldMask: step.mask }] : [];
      const [snapshot] = await db.getAll(db.doc(step.get), ...options);
      const out = documentOut(snapshot, step.times);
      if (step.created && snapshot.exists) out.created = createdOut(snapshot);
      return out;
    }
    if (step.getAll) {
      const options = step.mask ? [{ fieldMask: step.mask }] : [];
      return (await db.getAll(...step.getAll.map((p) => db.doc(p)), ...options)).map((d) => documentOut(d, step.times));
    }
    if (step.query) return await runQuery(step.query);
    if (step.commit) return await commit(step.commit, step.report);
    if (step.transaction) return await transaction(step.transaction);
    if (step.listen) return await listen(step.listen);
  } catch (error) {
    return errorOut(error);
  }
  throw new Error(`unknown step ${JSON.stringify(step)}`);
}

// The seed as the other runners write it, with a plain batch per case.
for (const testCase of cases) {
  if (!testCase.seed) continue;
  const batch = db.batch();
  for (const [docPath, data] of Object.entries(testCase.seed)) batch.set(db.doc(docPath), toClient(data));
  await batch.commit();
}
for (const testCase of cases) {
  for (let i = 0; i < testCase.steps.length; ++i) {
    const out = await runStep(testCase.steps[i]);
    console.log(JSON.stringify({ case: testCase.name, step: i, out }));
  }
}
await db.terminate();
input.close();
