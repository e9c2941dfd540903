// Assembles the benchmark corpus from text already on a Debian machine, so
// nothing is downloaded: code in three languages (Qt's C++ headers, Python's
// standard library, Perl modules), license texts and the English messages of
// installed programs (prose), and the same messages' translations (non-ASCII
// text in many scripts). Each message goes in once: programs share many
// messages, and a repeated text flatters an encoder that caches its merges.
//
//   node make_corpus.mjs [out.json]     (default: ../../build/bench-tokenizer/corpus.json)
//
// The corpus is a JSON array of documents of at most kChunk characters, as the
// token estimator hands texts in. Selection is deterministic for one machine.

import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const out = process.argv[2] ?? join(root, 'build', 'bench-tokenizer', 'corpus.json');

const kChunk = 64 * 1024;
const budget = { code: 2.6e6, prose: 1.6e6, foreign: 2.2e6 }; // UTF-8 bytes per kind
const specialTexts = ['<|endoftext|>', '<|fim_prefix|>', '<|fim_middle|>', '<|fim_suffix|>', '<|endofprompt|>'];

const utf8Length = (text) => Buffer.byteLength(text, 'utf8');

function listFiles(dir, accept, found = []) {
  if (!existsSync(dir)) return found;
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) continue;
    if (info.isDirectory()) {
      listFiles(path, accept, found);
    } else if (accept(path)) {
      found.push(path);
    }
  }
  return found;
}

// Reads the messages of a gettext .mo file: [[original, translation], ...].
function readMo(path) {
  const data = readFileSync(path);
  if (data.length < 28) return [];
  const magic = data.readUInt32LE(0);
  const read = magic === 0x950412de ? (o) => data.readUInt32LE(o) : magic === 0xde120495 ? (o) => data.readUInt32BE(o) : null;
  if (!read) return [];
  const count = read(8);
  const originals = read(12);
  const translations = read(16);
  const text = (table, i) => data.toString('utf8', read(table + i * 8 + 4), read(table + i * 8 + 4) + read(table + i * 8));
  const messages = [];
  for (let i = 0; i < count; ++i) {
    const original = text(originals, i);
    if (original === '') continue; // the header entry
    messages.push([original.split('\0')[0], text(translations, i).split('\0')[0]]);
  }
  return messages;
}

const documents = [];
const kinds = {};
function add(kind, text) {
  if (specialTexts.some((s) => text.includes(s))) return;
  kinds[kind] ??= 0;
  for (let i = 0; i < text.length && kinds[kind] < budget[kind]; i += kChunk) {
    let end = Math.min(text.length, i + kChunk);
    if (end < text.length && /[\ud800-\udbff]/.test(text[end - 1])) --end; // keep pairs whole
    const chunk = text.slice(i, end);
    documents.push(chunk);
    kinds[kind] += utf8Length(chunk);
    i = end - kChunk;
  }
}
const full = (kind) => kinds[kind] >= budget[kind];

// Code: an equal share of each language, its files taken in turn.
const codeSources = [
  [...listFiles('/usr/include/x86_64-linux-gnu/qt6/QtCore', (p) => p.endsWith('.h')),
   ...listFiles('/usr/include/x86_64-linux-gnu/qt6/QtGui', (p) => p.endsWith('.h'))],
  listFiles('/usr/lib/python3.11', (p) => p.endsWith('.py') && !p.includes('/test')),
  listFiles('/usr/share/perl/5.36.0', (p) => p.endsWith('.pm')),
].filter((files) => files.length > 0);
const codeShare = budget.code / codeSources.length;
for (const files of codeSources) {
  const start = kinds.code ?? 0;
  for (const path of files) {
    if ((kinds.code ?? 0) - start >= codeShare || full('code')) break;
    add('code', readFileSync(path, 'utf8'));
  }
}

// Prose: license texts, then the English messages of installed programs.
const moFiles = listFiles('/usr/share/locale', (p) => p.endsWith('.mo'));
for (const path of listFiles('/usr/share/common-licenses', () => true)) add('prose', readFileSync(path, 'utf8'));
const seen = new Set();
const seenMessages = new Set();
const once = (text) => !seenMessages.has(text) && seenMessages.add(text);
let english = '';
for (const path of moFiles) {
  const domain = path.split('/').pop();
  if (seen.has(domain)) continue;
  seen.add(domain);
  english += readMo(path).map(([original]) => original).filter(once).join('\n\n') + '\n';
  if (english.length > budget.prose) break;
}
add('prose', english);

// Non-ASCII: translations into languages of many scripts, round robin.
const languages = ['ru', 'ja', 'zh_CN', 'ko', 'ar', 'hi', 'el', 'uk', 'th', 'he', 'fa', 'vi', 'de', 'fr', 'es', 'pl', 'tr', 'zh_TW', 'bn', 'ta'];
const perLanguage = languages.map((lang) =>
  moFiles.filter((p) => p.startsWith(`/usr/share/locale/${lang}/`)).flatMap((p) => readMo(p).map(([, t]) => t)).filter(once));
let foreign = '';
for (let i = 0; utf8Length(foreign) < budget.foreign && perLanguage.some((m) => i < m.length); i += 50) {
  for (const messages of perLanguage) foreign += messages.slice(i, i + 50).join('\n') + '\n';
}
add('foreign', foreign);

mkdirSync(dirname(out), { recursive: true });
// Escaped: Qt's JSON reader drops a U+FEFF that opens a string.
writeFileSync(out, JSON.stringify(documents).replace(/\ufeff/g, '\\ufeff'));
const total = documents.reduce((sum, d) => sum + utf8Length(d), 0);
console.log(`${documents.length} documents, ${(total / 1e6).toFixed(2)} MB UTF-8 ` +
  Object.entries(kinds).map(([k, v]) => `${k} ${(v / 1e6).toFixed(2)} MB`).join(', ') + ` -> ${out}`);
