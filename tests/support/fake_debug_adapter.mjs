// A fake Flutter debug adapter for tests: reads "Content-Length" frames from
// standard input and answers as scripted below. It writes a log of every
// message it received (one JSON line each) to FAKE_DAP_LOG when set.
//
// FAKE_DAP_INIT=fail     answers "initialize" with success false
// FAKE_DAP_LAUNCH        what follows a "launch" (unset: one of each event):
//   web          served on the web-server device (two matching log lines),
//                an entry stop, then the VM service address
//   build-fails  a build log with errors, then "terminated"
//   pause        the VM service address, then a breakpoint stop on thread 2
//   exit         the VM service address, then "terminated"
//   refuse       answers the launch with success false
//   serve        serves the project's web/ folder on the --web-hostname and
//                --web-port of the launch's tool arguments, says so as the
//                tool does, and closes the server on "terminate"
// FAKE_DAP_FRAME         the path of the top stack frame (default /p/lib/main.dart)
// FAKE_DAP_TERMINATE=silent  never answers "terminate"
// evaluate expressions:
//   "hold"      no answer until a later "release"
//   "release"   first answers the held request (late), then this one
//   "split"     answers in pieces: a split header, a split body, then two
//               messages in one write (the second an output event)
//   "garbage"   a body that is not JSON and a header without a length, then
//               the answer
//   "reverse"   sends a reverse request and answers once the client's
//               reply came, with that reply as the result
//   anything else is echoed back as the result
import { appendFileSync, readFile } from 'node:fs';
import { createServer } from 'node:http';
import { join, normalize, sep } from 'node:path';
import { frame, readFrames } from './stdio_frames.mjs';

let seq = 1;
let held = null;
let reverseWaiting = null;
let server = null;

const send = (message) => process.stdout.write(frame(message));
const respond = (request, body, success = true) =>
  send({ seq: seq++, type: 'response', request_seq: request.seq, command: request.command, success, body });
const event = (name, body) => send({ seq: seq++, type: 'event', event: name, body });
const later = (ms, action) => setTimeout(action, ms);

// The launch's web folder served as the tool's web-server device serves the app.
function serve(message) {
  const args = message.arguments || {};
  const option = (name) => (args.toolArgs || []).find((each) => each.startsWith(`--${name}=`))?.split('=')[1];
  const host = option('web-hostname') || '127.0.0.1';
  const port = Number(option('web-port') || 8080);
  const root = normalize(join(args.cwd || process.cwd(), 'web'));
  server = createServer((request, response) => {
    const wanted = decodeURIComponent(new URL(request.url, 'http://fake').pathname);
    const file = normalize(join(root, wanted.endsWith('/') ? wanted + 'index.html' : wanted));
    if (!file.startsWith(root + sep)) {
      response.writeHead(404);
      return response.end();
    }
    readFile(file, (error, data) => {
      response.writeHead(error ? 404 : 200, { 'content-type': file.endsWith('.html') ? 'text/html' : 'text/plain' });
      response.end(error ? 'not found' : data);
    });
  });
  server.on('error', (error) => {
    event('output', { category: 'stderr', output: `Failed to bind web development server: ${error.message}\n` });
    event('terminated', {});
  });
  respond(message, {});
  event('output', { category: 'stdout', output: `Launching ${args.program} on Web Server in debug mode...\n` });
  server.listen(port, host, () =>
    event('output', { category: 'stdout', output: `lib/main.dart is being served at http://${host}:${port}\n` }));
}

function launchScripted(message) {
  const vm = () => event('dart.debuggerUris', { vmServiceUri: 'ws://127.0.0.1:4711/ws' });
  switch (process.env.FAKE_DAP_LAUNCH) {
    case 'refuse':
      return respond(message, {}, false);
    case 'serve':
      return serve(message);
    case 'web':
      respond(message, {});
      event('output', { category: 'stdout', output: 'Launching build/orvane_preview_main.dart on Web Server...\n' });
      event('output', { category: 'stdout', output: 'lib/main.dart Is Being Served At http://127.0.0.1:3847\n' });
      event('output', { category: 'stdout', output: 'The app is being served at http://127.0.0.1:3847 (again)' });
      event('stopped', { reason: 'entry', threadId: 1 });
      return vm();
    case 'build-fails':
      respond(message, {});
      event('output', { category: 'stderr', output: 'Error: Compilation failed.\nTarget file "lib/main.dart" not found.\n' });
      return later(20, () => event('terminated', {}));
    case 'pause':
      respond(message, {});
      vm();
      return later(20, () => event('stopped', { reason: 'breakpoint', threadId: 2 }));
    case 'exit':
      respond(message, {});
      vm();
      return later(20, () => event('terminated', {}));
  }
}

function handle(message) {
  if (process.env.FAKE_DAP_LOG) appendFileSync(process.env.FAKE_DAP_LOG, JSON.stringify(message) + '\n');
  if (message.type === 'response') {
    if (reverseWaiting) {
      respond(reverseWaiting, { result: JSON.stringify(message) });
      reverseWaiting = null;
    }
    return;
  }
  const args = message.arguments || {};
  switch (message.command) {
    case 'initialize':
      if (process.env.FAKE_DAP_INIT === 'fail') return respond(message, {}, false);
      respond(message, { supportsConfigurationDoneRequest: true });
      return event('initialized', {});
    case 'launch':
      if (process.env.FAKE_DAP_LAUNCH) return launchScripted(message);
      respond(message, {});
      event('output', { category: 'console', output: 'héllo wörld ✓ 🚀' });
      event('dart.debuggerUris', { vmServiceUri: 'ws://127.0.0.1:4711/ws' });
      event('breakpoint', { breakpoint: { verified: true, line: 7.0, source: { path: '/p/lib/main.dart' } } });
      return event('stopped', {});
    case 'stackTrace':
      return respond(message, {
        stackFrames: [
          { id: 3, name: 'main', source: { path: process.env.FAKE_DAP_FRAME || '/p/lib/main.dart' }, line: 12,
            column: 4 },
          { id: 'x', name: 'bad id' },
          { id: 4, name: 'no source' },
        ],
      });
    case 'setBreakpoints':
      return respond(message, { breakpoints: [{ verified: true }, 'not an object'] });
    case 'terminate':
      if (process.env.FAKE_DAP_TERMINATE === 'silent') return;
      server?.close();
      server?.closeAllConnections();
      respond(message, {});
      return event('terminated', {});
    case 'evaluate':
      break;
    default:
      return respond(message, {});
  }
  switch (args.expression) {
    case 'hold':
      held = message;
      return;
    case 'release':
      if (held) respond(held, { result: 'late' });
      held = null;
      return respond(message, { result: 'fresh' });
    case 'split': {
      const whole = frame({ seq: seq++, type: 'response', request_seq: message.seq, command: 'evaluate',
                            success: true, body: { result: 'ünïcødé ✓' } });
      const cut = whole.indexOf('\r\n') - 4;
      process.stdout.write(whole.subarray(0, cut));
      later(30, () => {
        const bodyStart = whole.indexOf('\r\n\r\n') + 4;
        const middle = bodyStart + 5;
        process.stdout.write(whole.subarray(cut, middle));
        later(30, () => {
          process.stdout.write(whole.subarray(middle));
          process.stdout.write(Buffer.concat([
            frame({ seq: seq++, type: 'event', event: 'output', body: { output: 'first' } }),
            frame({ seq: seq++, type: 'event', event: 'output', body: { category: 'stderr', output: 'second' } }),
          ]));
        });
      });
      return;
    }
    case 'garbage':
      process.stdout.write(Buffer.concat([
        Buffer.from('Content-Length: 7\r\n\r\n{broken', 'utf8'),
        Buffer.from('X-Other: 1\r\n\r\n', 'ascii'),
        frame({ seq: seq++, type: 'response', request_seq: message.seq, command: 'evaluate', success: true,
                body: { result: 'after garbage' } }),
      ]));
      return;
    case 'reverse':
      reverseWaiting = message;
      return send({ seq: seq++, type: 'request', command: 'runInTerminal', arguments: { args: ['x'] } });
    default:
      return respond(message, { result: args.expression });
  }
}

readFrames(handle);
process.stdin.on('end', () => process.exit(0));
