// Checks the tokenizer's ids against the reference encoder (npm "tiktoken"):
//   - every Unicode scalar value, each in a few contexts where its class
//     (letter and letter case, mark, number, white space, other) decides the
//     split: a check of the generated class table;
//   - seeded random texts over an alphabet that touches every branch of both
//     split patterns;
//   - the benchmark corpus, when it has been made (make_corpus.mjs).
// A one-time check; not part of CI.
//
//   cd bench/tokenizer && npm ci && node check_reference.mjs [--bench PATH] [--seed N]

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { get_encoding } from 'tiktoken';

const here = dirname(fileURLToPath(import.meta.url));
const at = process.argv.indexOf('--bench');
const benchProgram = at > 0 ? process.argv[at + 1] : join(here, '..', '..', 'build', 'bench', 'tokenizer', 'tokenizer_bench');
const seedAt = process.argv.indexOf('--seed');
let seed = seedAt > 0 ? Number(process.argv[seedAt + 1]) : Date.now() % 1e9;
const corpusPath = join(here, '..', '..', 'build', 'bench-tokenizer', 'corpus.json');

const contexts = [(c) => `${c}'ll`, (c) => ` ${c}x`, (c) => `a${c}!`, (c) => `1${c}2`, (c) => `A${c}b`, (c) => `${c}${c} `];
const blockSize = 128;
const texts = [];
for (let start = 0; start < 0x110000; start += blockSize) {
  let text = '';
  for (let cp = start; cp < start + blockSize; ++cp) {
    if (cp >= 0xd800 && cp < 0xe000) continue;
    const c = String.fromCodePoint(cp);
    text += contexts.map((context) => context(c)).join('\n') + '\n';
  }
  if (text) texts.push({ start, text });
}

// Random texts: mulberry32, seeded.
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const startSeed = seed;
const alphabet = [..."aZsStTrReEvVlLdDmMx09 \t\n\r'!./-_<|>(){}\u00a0\u0085\ufeff\u3000\u2028\u200d\u017f\u00e9\u00c9\u0416\u0436\u0301\u0903\u20dd\u01c5\u02b0\u4e2d\u3042\u0663\u216b\u00bd\u20ac\u2014\ufffd"]
  .concat(['\u{1f600}', '\u{1d400}', '\u{10400}', '\u{10428}', '\ud800']);
for (let i = 0; i < 2000; ++i) {
  let text = '';
  for (let n = Math.floor(random() * 200); n > 0; --n) text += alphabet[Math.floor(random() * alphabet.length)];
  texts.push({ start: `random text ${i} (seed ${startSeed})`, text });
}
if (existsSync(corpusPath)) {
  JSON.parse(readFileSync(corpusPath, 'utf8')).forEach((text, i) => texts.push({ start: `corpus document ${i}`, text }));
}

const dir = mkdtempSync(join(tmpdir(), 'bpe-unicode-'));
const input = join(dir, 'texts.json');
// Escaped: Qt's JSON reader drops a U+FEFF that opens a string.
writeFileSync(input, JSON.stringify(texts.map((t) => t.text)).replace(/\ufeff/g, '\\ufeff'));
let failures = 0;
for (const name of ['cl100k_base', 'o200k_base']) {
  const reference = get_encoding(name);
  const ours = JSON.parse(execFileSync(benchProgram, ['ids', name, input], { encoding: 'utf8', maxBuffer: 1 << 30 })).ids;
  let bad = 0;
  texts.forEach(({ start, text }, i) => {
    const expected = Array.from(reference.encode(text));
    if (JSON.stringify(expected) !== JSON.stringify(ours[i])) {
      const where = typeof start === 'number' ? `block U+${start.toString(16).toUpperCase()}` : start;
      if (++bad <= 10) console.log(`${name}: ${where} differs`);
    }
  });
  reference.free();
  console.log(`${name}: ${texts.length} texts, ${bad} differ`);
  failures += bad;
}
rmSync(dir, { recursive: true });
process.exit(failures ? 1 : 0);
