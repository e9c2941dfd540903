// Writes tests/app/kernels/tokenizer/golden_tokens.json: a small table of texts with their
// token ids under both encodings, as the published reference encoder (npm
// "tiktoken", pinned in package-lock.json) gives them; null where it refuses
// the text for holding special-token text.
//
// Run by hand:  cd bench/tokenizer && npm ci && node make_golden.mjs

import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { get_encoding } from 'tiktoken';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, '..', '..', 'tests', 'app', 'bpe', 'golden_tokens.json');

const texts = [
  // contractions in every letter case, as their own pieces or word suffixes
  "I'm sure it's fine, DON'T you think? don'T, Don'T, we'LL, they'Re, you'VE, HE'D, She'd",
  "'s'S't'T're'RE'rE'Re've'VE'vE'Ve'm'M'll'LL'Ll'lL'd'D",
  "it'ſ a long s: 'ſ I'ſa x'ſa 'ſ'Ss",
  // numbers: runs of more than three digits, other scripts' digits
  '1234567 12 345 6789012345 x2024y ٣٤٥٦٧ ⅠⅡⅢ ½¾',
  // white space: runs, line breaks, trailing space, tabs, other spaces
  'a  b   c\n\nd \n  e\r\n\r\nf\t\tg   \n',
  'trailing   ',
  '  leading\n\n\n    indented\n\t\ttabbed',
  'nbsp\u00a0here \u00a0and\u00a0\u00a0there\u3000ideographic\u2028sep',
  'zwnbsp\ufeffinside \ufeff!\ufeff? \ufeffHello',
  'next line\u0085between \u0085 and\u0085\u0085end a \u0085b',
  // non-Latin scripts, marks and letter cases
  '你好，世界！日本語のテキストと한국어',
  'Привет, мир! Ελληνικά κείμενα. مرحبا بالعالم. नमस्ते दुनिया. สวัสดีครับ',
  'e\u0301te\u0301 cafe\u0301 \u0301x ǅungla ǈubljana HelloWorld CamelCaseWORDS ÀÉÎõ',
  // emoji, joiners and an unpaired surrogate
  '👋🏽 hi 🎉🎉 👨‍👩‍👧 family ✔︎',
  'lone \ud800 high and \udc00 low surrogates\ud83d',
  // code and punctuation
  'for (int i = 0; i < n; ++i) {\n    total += values[i]; // sum\n}\n',
  'https://example.com/a/b?q=1&r=two#frag //comment\n/* block */ a/b//c\n///',
  '!!!???... ===\n\n--- ***\r\n<< >> :: -> => {}[]()',
  // special-token texts: null where the reference refuses the text
  '< |endoftext| > <|endoftext <|fim_prefix|> and <|fim_suffix|>',
  'see <|endoftext|> here',
];

const encodings = ['cl100k_base', 'o200k_base'];
const enc = Object.fromEntries(encodings.map((name) => [name, get_encoding(name)]));
const rows = texts.map((text) => {
  const row = { text };
  for (const name of encodings) {
    try {
      row[name] = Array.from(enc[name].encode(text));
    } catch {
      row[name] = null;
    }
  }
  return row;
});
for (const e of Object.values(enc)) e.free();

// Invisible and space characters are written as escapes, so the table reads.
const escapeInvisible = (json) =>
  json.replace(/[\u0080-\u00a0\u0300-\u036f\u2000-\u200f\u2028-\u202f\u205f\u3000\ufe00-\ufe0f\ufeff]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
const json = '[\n' + rows.map((r) => '  ' + escapeInvisible(JSON.stringify(r))).join(',\n') + '\n]\n';
writeFileSync(out, json);
console.log(`${rows.length} rows -> ${out}`);
