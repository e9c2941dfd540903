// Side-by-side benchmark of the tokenizer (tokenizer_bench, C++) and three npm
// peers, all single-threaded on the same corpus: "tiktoken" (the reference
// encoder built to WebAssembly), "tiktoken-rs-node-linux-x64-gnu" (the same
// Rust encoder built natively, the fastest of them) and "gpt-tokenizer" (pure
// JavaScript); checks that all four give the same token counts.
//
//   cd bench/tokenizer && npm ci && node bench.mjs [--bench PATH] [--corpus PATH] [--runs ROUNDS]
//
// The corpus is made by make_corpus.mjs when missing; tokenizer_bench comes
// from the normal build (../../build/bench/tokenizer/tokenizer_bench).
// Not part of CI.

import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, unlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const benchProgram = option('--bench', join(root, 'build', 'bench', 'tokenizer', 'tokenizer_bench'));
const corpusPath = option('--corpus', join(root, 'build', 'bench-tokenizer', 'corpus.json'));
const runs = Number(option('--runs', '5'));
const require = createRequire(import.meta.url);
const encodings = ['cl100k_base', 'o200k_base'];

if (!existsSync(benchProgram)) {
  console.error(`${benchProgram} is missing: build first (./dev build)`);
  process.exit(2);
}
if (!existsSync(corpusPath)) execFileSync(process.execPath, [join(here, 'make_corpus.mjs'), corpusPath], { stdio: 'inherit' });

const documents = JSON.parse(readFileSync(corpusPath, 'utf8'));
const bytes = documents.reduce((sum, d) => sum + Buffer.byteLength(d, 'utf8'), 0);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const run = (...args) => JSON.parse(execFileSync(benchProgram, args, { encoding: 'utf8', maxBuffer: 1 << 30 }));

function timeCorpus(encode) {
  const start = performance.now();
  let tokens = 0;
  for (const document of documents) tokens += encode(document).length;
  return { tokens, seconds: (performance.now() - start) / 1000 };
}

// Loads the peers once per encoding, timing the first load.
async function loadPeers(name) {
  let start = performance.now();
  const { get_encoding } = await import('tiktoken');
  const tiktoken = get_encoding(name);
  const tiktokenLoad = performance.now() - start;
  start = performance.now();
  const gpt = await import(`gpt-tokenizer/encoding/${name}`);
  gpt.encode('warm');
  const gptLoad = performance.now() - start;
  const peers = {
    // tiktoken and its native build keep nothing between calls; gpt-tokenizer
    // caches merged pieces.
    tiktoken: { loadMs: tiktokenLoad, encode: (text) => tiktoken.encode(text), clear: () => {} },
  };
  // The native build exists for x86-64 Linux only (an optional dependency).
  let native = null;
  try {
    start = performance.now();
    native = require('tiktoken-rs-node-linux-x64-gnu').getEncoding(name);
    native.encode('warm');
    peers['tiktoken native'] = { loadMs: performance.now() - start, encode: (text) => native.encode(text), clear: () => {} };
  } catch (error) {
    if (!loadPeers.warned) console.log(`the native tiktoken build is not installed here (${error.code ?? error.message}): left out\n`);
    loadPeers.warned = true;
  }
  peers['gpt-tokenizer'] = { loadMs: gptLoad, encode: (text) => gpt.encode(text), clear: () => gpt.clearMergeCache() };
  return peers;
}

// Rounds alternate between the encoders, so that a busy machine slows all of
// them alike; each is given by the median of its rounds. A peer's caches are
// cleared before each timed round: a cache warmed on the same corpus measures
// the cache.
async function measure() {
  const peers = {};
  for (const name of encodings) peers[name] = await loadPeers(name);
  const results = Object.fromEntries(encodings.map((name) => [name, {}]));
  const keep = (name, who, r) => {
    const kept = results[name][who] ?? { rounds: [] };
    kept.rounds.push(r.seconds);
    results[name][who] = { ...kept, ...r, seconds: median(kept.rounds) };
  };
  for (let round = 0; round < runs; ++round) {
    const ours = run('corpus', corpusPath, '1');
    for (const name of encodings) {
      keep(name, 'orvane (C++)', { tokens: ours[name].tokens, seconds: ours[name].seconds });
      for (const [who, peer] of Object.entries(peers[name])) {
        if (round === 0) timeCorpus(peer.encode); // warm-up
        peer.clear();
        keep(name, who, { ...timeCorpus(peer.encode), loadMs: peer.loadMs });
      }
    }
  }
  for (const name of encodings) {
    // A fresh process for each: the true first load.
    const loads = [0, 1, 2].map(() => run('load', name).loadMs);
    results[name]['orvane (C++)'].loadMs = median(loads);
  }
  return results;
}

const mbps = (seconds) => bytes / 1e6 / seconds;
const pad = (text, width) => String(text).padEnd(width);
const lpad = (text, width) => String(text).padStart(width);

console.log(`corpus: ${documents.length} documents, ${(bytes / 1e6).toFixed(2)} MB UTF-8 (${corpusPath})`);
console.log(`node ${process.version}; ${runs} alternating rounds, medians; single thread; load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}\n`);

const measured = await measure();
let mismatch = false;
for (const name of encodings) {
  const results = measured[name];
  console.log(name);
  console.log(`  ${pad('encoder', 18)}${lpad('tokens', 10)}${lpad('seconds', 10)}${lpad('MB/s', 9)}${lpad('first load ms', 15)}`);
  for (const [who, r] of Object.entries(results)) {
    console.log(`  ${pad(who, 18)}${lpad(r.tokens, 10)}${lpad(r.seconds.toFixed(3), 10)}${lpad(mbps(r.seconds).toFixed(1), 9)}${lpad(r.loadMs.toFixed(1), 15)}`);
  }
  const counts = new Set(Object.values(results).map((r) => r.tokens));
  const peerNames = Object.keys(results).filter((who) => who !== 'orvane (C++)');
  const fastest = peerNames.reduce((a, b) => (results[b].seconds < results[a].seconds ? b : a));
  console.log(`  same token counts: ${counts.size === 1 ? 'yes' : 'NO'}; speed-up over the fastest peer (${fastest}): ${(results[fastest].seconds / results['orvane (C++)'].seconds).toFixed(1)}x\n`);
  if (counts.size !== 1) mismatch = true;
}

// One single piece of growing length: time should grow linearly.
const long = run('long').long;
console.log('one single piece (ms; cl100k_base / o200k_base)');
console.log(`  ${pad('kind', 16)}${['10 KB', '100 KB', '1 MB'].map((s) => lpad(s, 18)).join('')}`);
for (const kind of [...new Set(long.map((r) => r.kind))]) {
  const cells = long.filter((r) => r.kind === kind)
    .map((r) => lpad(`${r.cl100k_base.ms.toFixed(1)} / ${r.o200k_base.ms.toFixed(1)}`, 18));
  console.log(`  ${pad(kind, 16)}${cells.join('')}`);
}

// The peers on one piece of random letters, for comparison (cl100k_base).
const letters = (n) => {
  let state = 7;
  let text = '';
  for (let i = 0; i < n; ++i) {
    state = (state * 1103515245 + 12345) % 2147483648;
    text += String.fromCharCode(97 + (state % 26));
  }
  return text;
};
const peers = await loadPeers('cl100k_base');
console.log('\nthe peers on one piece of random letters (ms, cl100k_base)');
console.log(`  ${pad('encoder', 18)}${['10 KB', '30 KB', '100 KB'].map((s) => lpad(s, 10)).join('')}`);
for (const [who, peer] of Object.entries(peers)) {
  const cells = [10000, 30000, 100000].map((n) => {
    const text = letters(n);
    const start = performance.now();
    peer.encode(text);
    return lpad((performance.now() - start).toFixed(1), 10);
  });
  console.log(`  ${pad(who, 18)}${cells.join('')}`);
}
// The assistant's estimate of a whole context of about 1 MB: 400 history
// messages, project files and a task message, all from the corpus. The
// estimator (cold cache, in a fresh process) against each peer counting the
// same pieces, medians of alternating rounds.
const contextPieces = (() => {
  const pieces = [];
  let size = 0;
  let next = 0;
  const take = (limit) => {
    const text = documents[next++ % documents.length].slice(0, limit);
    pieces.push(text);
    size += Buffer.byteLength(text, 'utf8');
  };
  for (let i = 0; i < 400; ++i) take(1500);
  while (size < 950000) take(60000);
  const recent = pieces.slice(0, 12).map((p, i) => `${i % 2 ? 'Assistant' : 'User'}:\n${p.slice(0, 4000)}`).join('\n\n');
  pieces.push(`## Recent conversation\n${recent}\n\n## User request\n${documents[0].slice(0, 300)}`);
  return pieces;
})();
const piecesPath = join(os.tmpdir(), `orvane-estimate-pieces-${process.pid}.json`);
writeFileSync(piecesPath, JSON.stringify(contextPieces));
const estimates = [];
const peerTimes = Object.fromEntries(Object.keys(peers).map((who) => [who, { ms: [], tokens: 0 }]));
for (let round = 0; round < runs; ++round) {
  estimates.push(run('estimate', piecesPath));
  for (const [who, peer] of Object.entries(peers)) {
    peer.clear();
    const start = performance.now();
    peerTimes[who].tokens = contextPieces.reduce((sum, p) => sum + peer.encode(p).length, 0);
    peerTimes[who].ms.push(performance.now() - start);
  }
}
unlinkSync(piecesPath);
const estimated = estimates[0];
const coldMs = median(estimates.map((e) => e.coldMs));
const warmMs = median(estimates.map((e) => e.warmMs));
console.log(`\ncontext estimate: ${contextPieces.length} pieces, ${(estimated.bytes / 1e6).toFixed(2)} MB UTF-8 (cl100k_base; medians of ${runs} alternating rounds, ours cold in a fresh process each)`);
console.log(`  ${pad('who', 26)}${lpad('tokens', 10)}${lpad('ms', 10)}`);
console.log(`  ${pad('orvane estimate, cold', 26)}${lpad(estimated.tokens, 10)}${lpad(coldMs.toFixed(1), 10)}`);
console.log(`  ${pad('orvane estimate, cached', 26)}${lpad(estimated.warmTokens, 10)}${lpad(warmMs.toFixed(1), 10)}`);
for (const [who, t] of Object.entries(peerTimes))
  console.log(`  ${pad(who, 26)}${lpad(t.tokens, 10)}${lpad(median(t.ms).toFixed(1), 10)}`);
const fastestEstimatePeer = Object.keys(peerTimes).reduce((a, b) => (median(peerTimes[b].ms) < median(peerTimes[a].ms) ? b : a));
const sameCount = Object.values(peerTimes).every((t) => t.tokens === estimated.tokens);
console.log(`  same token count: ${sameCount ? 'yes' : 'NO'}; speed-up over the fastest peer (${fastestEstimatePeer}): ${(median(peerTimes[fastestEstimatePeer].ms) / coldMs).toFixed(1)}x; cold estimate under 50 ms: ${coldMs < 50 ? 'yes' : 'NO'}`);
if (!sameCount) mismatch = true;

process.exit(mismatch ? 1 : 0);
