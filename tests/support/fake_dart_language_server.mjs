// A fake Dart language server for tests (what `dart language-server
// --protocol=lsp` runs in the fake SDK): reads "Content-Length" frames from
// standard input and speaks enough of the protocol for an editor session.
//
// initialize       answers with full document sync and no other features
// didOpen/didChange  keeps the text (whole or ranged changes) and publishes
//                  its diagnostics: a declaration line (final/var/const)
//                  without its closing ';' gets the analyzer's error
//                  "Expected to find ';'." at the line's end
// didClose         publishes no diagnostics for the file
// shutdown / exit  answers null, then ends with code 0 (1 without shutdown)
// end of input     ends with code 0, as the server does when its client goes
// Any other request is answered with null, notifications are ignored.
// FAKE_DART_LSP_LOG: a file that gets the method of every message, one a line.
import { appendFileSync } from 'node:fs';
import { frame, readFrames } from './stdio_frames.mjs';

let shutDown = false;
const documents = new Map();

const send = (message) => process.stdout.write(frame({ jsonrpc: '2.0', ...message }));

// The offset of an LSP position (UTF-16 units, as JavaScript strings count).
function offsetOf(text, position) {
  let offset = 0;
  for (let line = 0; line < position.line; ++line) {
    const next = text.indexOf('\n', offset);
    if (next < 0) return text.length;
    offset = next + 1;
  }
  return Math.min(offset + position.character, text.length);
}

function applyChange(text, change) {
  if (!change.range) return change.text;
  return text.slice(0, offsetOf(text, change.range.start)) + change.text + text.slice(offsetOf(text, change.range.end));
}

// A declaration that stops without its ';' where the next line does not
// carry the expression on.
const declaration = /^\s*(final|var|const)\s+[A-Za-z_$][\w$]*(\s*=\s*.*)?$/;
const ending = /[\w$'")\]]\s*$/;
const continuation = /^\s*[.?:+\-*/%&|=<>,)\]]/;

function diagnosticsOf(text) {
  const lines = text.split('\n');
  const found = [];
  lines.forEach((line, index) => {
    const code = line.replace(/\/\/.*$/, '');
    if (!declaration.test(code) || !ending.test(code)) return;
    const next = lines.slice(index + 1).find((each) => each.trim() !== '');
    if (next !== undefined && continuation.test(next)) return;
    const end = code.trimEnd().length;
    found.push({
      range: { start: { line: index, character: end - 1 }, end: { line: index, character: end } },
      severity: 1,
      code: 'expected_token',
      source: 'dart',
      message: "Expected to find ';'.",
    });
  });
  return found;
}

function publish(uri) {
  const text = documents.get(uri);
  send({ method: 'textDocument/publishDiagnostics',
         params: { uri, diagnostics: text === undefined ? [] : diagnosticsOf(text) } });
}

function handle(message) {
  if (process.env.FAKE_DART_LSP_LOG) appendFileSync(process.env.FAKE_DART_LSP_LOG, `${message.method ?? 'answer'}\n`);
  const params = message.params || {};
  switch (message.method) {
    case 'initialize':
      return send({ id: message.id, result: { capabilities: { textDocumentSync: { openClose: true, change: 1 } },
                                              serverInfo: { name: 'fake dart analysis server' } } });
    case 'textDocument/didOpen':
      documents.set(params.textDocument.uri, params.textDocument.text);
      return publish(params.textDocument.uri);
    case 'textDocument/didChange': {
      const uri = params.textDocument.uri;
      documents.set(uri, (params.contentChanges || []).reduce(applyChange, documents.get(uri) ?? ''));
      return publish(uri);
    }
    case 'textDocument/didClose':
      documents.delete(params.textDocument.uri);
      return publish(params.textDocument.uri);
    case 'shutdown':
      shutDown = true;
      return send({ id: message.id, result: null });
    case 'exit':
      return process.exit(shutDown ? 0 : 1);
  }
  if (message.id !== undefined && message.method !== undefined) send({ id: message.id, result: null });
}

readFrames(handle);
process.stdin.on('end', () => process.exit(0));
