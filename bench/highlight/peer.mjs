// The peer side of bench_highlight: highlight.js on the same files.
// Usage: node peer.mjs MANIFEST.json  (written by bench_highlight)
// Prints one JSON line: {"fullSeconds", "lineSeconds", "bytes", "keystrokeSeconds", "screenSeconds"}.
import fs from 'node:fs';
import hljs from 'highlight.js';

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const files = manifest.files.map((f) => ({ language: f.language, code: fs.readFileSync(f.path, 'utf8') }));

function fullPass() {
  let spans = 0;
  for (const f of files) {
    const result = hljs.highlight(f.code, { language: f.language, ignoreIllegals: true });
    spans += result.value.length;
  }
  return spans;
}

let fullSeconds = Infinity;
for (let round = 0; round < manifest.rounds; ++round) {
  const start = process.hrtime.bigint();
  fullPass();
  fullSeconds = Math.min(fullSeconds, Number(process.hrtime.bigint() - start) / 1e9);
}

// Each line alone, as our grammar takes them: no state carried across lines.
const fileLines = files.map((f) => ({ language: f.language, lines: f.code.split('\n') }));
let lineSeconds = Infinity;
for (let round = 0; round < manifest.rounds; ++round) {
  const start = process.hrtime.bigint();
  for (const f of fileLines)
    for (const line of f.lines) hljs.highlight(line, { language: f.language, ignoreIllegals: true });
  lineSeconds = Math.min(lineSeconds, Number(process.hrtime.bigint() - start) / 1e9);
}

// One keystroke in the middle line: highlight.js has no incremental mode, so
// the edited file is highlighted again whole; and, as an editor on it would
// do at least, the visible screen around the edit alone.
const k = manifest.keystroke;
const lines = fs.readFileSync(k.path, 'utf8').split('\n');
let keystrokeSeconds = Infinity;
let screenSeconds = Infinity;
for (let edit = 0; edit < k.edits; ++edit) {
  const line = lines[k.line];
  lines[k.line] = line.slice(0, k.column) + 'x' + line.slice(k.column);
  const code = lines.join('\n');
  const start = process.hrtime.bigint();
  hljs.highlight(code, { language: k.language, ignoreIllegals: true });
  keystrokeSeconds = Math.min(keystrokeSeconds, Number(process.hrtime.bigint() - start) / 1e9);
  const screen = lines.slice(k.firstVisible, k.firstVisible + k.visibleLines).join('\n');
  const screenStart = process.hrtime.bigint();
  hljs.highlight(screen, { language: k.language, ignoreIllegals: true });
  screenSeconds = Math.min(screenSeconds, Number(process.hrtime.bigint() - screenStart) / 1e9);
}

const bytes = files.reduce((sum, f) => sum + Buffer.byteLength(f.code), 0);
console.log(JSON.stringify({ fullSeconds, lineSeconds, bytes, keystrokeSeconds, screenSeconds }));
