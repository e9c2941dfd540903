import assert from 'node:assert/strict';
import { test } from 'node:test';
import v8 from 'node:v8';
import vm from 'node:vm';
import { sidecarWith, turn } from './helpers.mjs';

v8.setFlagsFromString('--expose-gc');
const collectGarbage = vm.runInNewContext('gc');
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `done()` holds, for at most `limitMs` (a busy machine may run
// the store's timers late).
async function until(done, limitMs = 10_000) {
  const start = Date.now();
  while (!done() && Date.now() - start < limitMs) await settle(10);
  return done();
}

async function heapAfterCollection() {
  await settle(50);
  collectGarbage();
  collectGarbage();
  return process.memoryUsage().heapUsed;
}

test('a finished run leaves memory after its window and is then served from its log', async () => {
  const s = await sidecarWith([{ toolCalls: [{ name: 'write', arguments: { path: 'a.txt', content: 'a' } }] }, { text: 'first' }, { text: 'second' }]);
  s.agentHost.store.finishedRunRetentionMs = 1500;
  try {
    const { runId, agentId } = await s.client.startTurn(turn(s.project, { idempotencyKey: 'key-1' }));
    const events = await s.client.followRun({ runId, afterSeq: 0 });
    const inMemory = await s.client.probeRun({ runId });
    assert.equal(s.agentHost.store.runs.has(runId), true, 'kept during the window');
    assert.ok(await until(() => s.agentHost.store.runs.size === 0), 'dropped after the window');
    assert.equal(s.agentHost.store.byIdempotencyKey.size, 0);
    assert.equal(s.agentHost.store.agents.get(agentId).activeRun, null);

    assert.deepEqual(await s.client.followRun({ runId, afterSeq: 0 }), events);
    assert.deepEqual(await s.client.followRun({ runId, afterSeq: 4 }), events.slice(4));
    assert.deepEqual(await s.client.probeRun({ runId }), inMemory);
    assert.deepEqual(await s.client.lookupActiveRun({ agentId }), { found: false, pending: false, runId: '' });
    assert.equal((await s.client.health()).activeRuns, 0);

    // The kept agent goes on with its history.
    const next = await s.client.startTurn(turn(s.project, { agentId }));
    assert.equal((await s.client.followRun({ runId: next.runId, afterSeq: 0 })).at(-1).payload.result, 'second');
    assert.deepEqual(s.model.requests.at(-1).body.messages.map((m) => m.role), ['system', 'user', 'assistant', 'tool', 'assistant', 'user']);
  } finally {
    await s.close();
  }
});

test('memory stays flat over 50 turns', async () => {
  const turns = 50;
  const prose = 'a long answer, '.repeat(30_000);
  const s = await sidecarWith(Array.from({ length: turns }, () => ({ text: prose })));
  s.agentHost.store.finishedRunRetentionMs = 10;
  try {
    let baseline = 0;
    for (let index = 0; index < turns; index += 1) {
      const { runId } = await s.client.startTurn(turn(s.project, { keepAgent: false, idempotencyKey: `turn-${index}` }));
      const events = await s.client.followRun({ runId, afterSeq: 0 });
      assert.equal(events.at(-1).payload.status, 'finished');
      if (index === 9) {
        await until(() => s.agentHost.store.runs.size === 0);
        baseline = await heapAfterCollection();
      }
    }
    await until(() => s.agentHost.store.runs.size === 0);
    const grown = (await heapAfterCollection()) - baseline;
    assert.ok(grown < 6 * 1024 * 1024, `the heap grew by ${(grown / 1024 / 1024).toFixed(1)} MiB over 40 turns of ${prose.length} characters each`);
    assert.equal(s.agentHost.store.runs.size, 0);
    assert.equal(s.agentHost.store.agents.size, 0);
    assert.equal(s.agentHost.store.byIdempotencyKey.size, 0);
  } finally {
    await s.close();
  }
});
