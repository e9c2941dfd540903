// JSON messages framed by a "Content-Length" header, as the language server
// and debug adapter protocols carry them over stdio; for the fakes that speak them.

export const frame = (message) => {
  const body = Buffer.from(JSON.stringify(message), 'utf8');
  return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`, 'ascii'), body]);
};

// Calls `handle` with each message read from standard input, in order; a
// body that is not JSON is reported on standard error and skipped.
export function readFrames(handle) {
  let buffer = Buffer.alloc(0);
  process.stdin.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const match = /Content-Length:\s*(\d+)/i.exec(buffer.subarray(0, end).toString('ascii'));
      const length = match ? Number(match[1]) : 0;
      if (buffer.length < end + 4 + length) return;
      const body = buffer.subarray(end + 4, end + 4 + length).toString('utf8');
      buffer = buffer.subarray(end + 4 + length);
      let message;
      try {
        message = JSON.parse(body);
      } catch (error) {
        process.stderr.write(`not a JSON message: ${error}\n`);
        continue;
      }
      handle(message);
    }
  });
}
