import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { performance } from 'node:perf_hooks';
import { sidecarWith } from './helpers.mjs';

// The desktop program's Health probe gives up after 3 s.
const HEALTH_PROBE_LIMIT_MS = 3000;

test('Health answers within its limit while 100,000 files are indexed', async () => {
  const s = await sidecarWith([]);
  try {
    const folders = 500;
    const perFolder = 200;
    for (let f = 0; f < folders; f += 1) {
      const dir = path.join(s.project, 'src', `m${f}`);
      fs.mkdirSync(dir, { recursive: true });
      for (let i = 0; i < perFolder; i += 1) {
        fs.writeFileSync(path.join(dir, i % 10 === 0 ? `f${i}.dart` : `f${i}.txt`), i % 10 === 0 ? 'class A {}\nvoid main() {}\n' : '');
      }
    }

    let indexed = null;
    const index = s.client.indexWorkspace({ cwd: s.project, respectIgnore: true }).then((result) => {
      indexed = result;
    });
    const latencies = [];
    let answeredDuringIndex = 0;
    while (indexed === null) {
      const sent = performance.now();
      await s.client.health();
      latencies.push(performance.now() - sent);
      if (indexed === null) answeredDuringIndex += 1;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await index;
    assert.deepEqual(indexed, { fileCount: folders * perFolder, symbolEntryCount: (folders * perFolder) / 10 });
    assert.ok(answeredDuringIndex >= 3, `${answeredDuringIndex} Health answers came while the index ran`);
    assert.ok(Math.max(...latencies) < HEALTH_PROBE_LIMIT_MS, `slowest Health answer: ${Math.round(Math.max(...latencies))} ms`);
  } finally {
    await s.close();
  }
});
