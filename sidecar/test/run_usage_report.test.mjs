// A billed run reports its usage to the backend at its end, against a small
// loopback stand-in of the backend's endpoint.
import assert from 'node:assert/strict';
import http from 'node:http';
import { test } from 'node:test';
import { sidecarWith, turn } from './helpers.mjs';
import { RUN_USAGE_URL_ENV } from '../run_usage_report.mjs';

const RUN_TOKEN = 'run-token-5c1d9e0a7b3f4e26';

// Answers each POST with `answer(request)` ({ status, body, headers }) and
// records its path and body.
async function backend(answer = () => ({ status: 200, body: { result: { accepted: true } } })) {
  const requests = [];
  const server = http.createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      requests.push({ path: request.url, contentType: request.headers['content-type'], body: JSON.parse(body || 'null') });
      const { status, body: reply, headers = {} } = answer(request);
      response.writeHead(status, { 'content-type': 'application/json', ...headers });
      response.end(JSON.stringify(reply ?? {}));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/report-ai-run-usage`;
  return { requests, url, close: () => new Promise((resolve) => server.close(resolve)) };
}

const billed = (project, extra = {}) =>
  turn(project, { apiKey: 'turn-key', settingSourcesJson: JSON.stringify(['project', `orvane-run-token:${RUN_TOKEN}`]), ...extra });

// What the sidecar printed while `body` ran.
async function stderrOf(body) {
  const lines = [];
  const write = process.stderr.write;
  process.stderr.write = (chunk, ...rest) => {
    lines.push(String(chunk));
    return write.call(process.stderr, chunk, ...rest);
  };
  try {
    await body();
  } finally {
    process.stderr.write = write;
  }
  return lines.join('');
}

test('a billed run posts its token counts once at its end; a run without a run token posts nothing', async () => {
  const server = await backend();
  process.env[RUN_USAGE_URL_ENV] = server.url;
  const s = await sidecarWith([
    { toolCalls: [{ name: 'write', arguments: { path: 'a.txt', content: 'a' } }], usage: { prompt_tokens: 10, completion_tokens: 3 } },
    { text: 'Done.', usage: { prompt_tokens: 20, completion_tokens: 4, prompt_tokens_details: { cached_tokens: 5 } } },
    { text: 'Unbilled.', usage: { prompt_tokens: 7, completion_tokens: 1 } },
  ]);
  try {
    const output = await stderrOf(async () => {
      const { runId } = await s.client.startTurn(billed(s.project));
      const events = await s.client.followRun({ runId, afterSeq: 0 });
      assert.equal(events.at(-1).payload.status, 'finished');
      await s.agentHost.usageReported();
      assert.deepEqual(server.requests, [
        {
          path: '/report-ai-run-usage',
          contentType: 'application/json',
          body: { data: { runToken: RUN_TOKEN, runId, usage: { inputTokens: 30, outputTokens: 7, cacheReadTokens: 5 } } },
        },
      ]);

      const unbilled = await s.client.startTurn(turn(s.project, { apiKey: 'own-key' }));
      await s.client.followRun({ runId: unbilled.runId, afterSeq: 0 });
      await s.agentHost.usageReported();
      assert.equal(server.requests.length, 1, 'a run without a run token is not the backend\'s to bill');
    });
    assert.ok(!output.includes(RUN_TOKEN));
  } finally {
    delete process.env[RUN_USAGE_URL_ENV];
    await s.close();
    await server.close();
  }
});

test('a report the backend refuses, cannot take or redirects is logged without the token and the run still finishes', async () => {
  const elsewhere = await backend();
  const cases = [
    { name: 'refused', answer: () => ({ status: 403, body: { error: { status: 'PERMISSION_DENIED', message: 'The run token does not belong to an open AI turn.' } } }), said: 'HTTP 403 PERMISSION_DENIED' },
    { name: 'redirected', answer: () => ({ status: 307, headers: { location: elsewhere.url } }), said: 'did not reach the backend' },
    { name: 'unreachable', closed: true, said: 'did not reach the backend' },
  ];
  for (const c of cases) {
    const server = await backend(c.answer);
    if (c.closed) await server.close();
    process.env[RUN_USAGE_URL_ENV] = server.url;
    const s = await sidecarWith([{ text: 'Done.', usage: { prompt_tokens: 12, completion_tokens: 2 } }]);
    try {
      const output = await stderrOf(async () => {
        const { runId } = await s.client.startTurn(billed(s.project));
        const events = await s.client.followRun({ runId, afterSeq: 0 });
        assert.equal(events.at(-1).event, 'done', c.name);
        assert.equal(events.at(-1).payload.status, 'finished', c.name);
        await s.agentHost.usageReported();
      });
      assert.ok(output.includes(c.said), `${c.name}: ${output}`);
      assert.ok(!output.includes(RUN_TOKEN), c.name);
    } finally {
      delete process.env[RUN_USAGE_URL_ENV];
      await s.close();
      if (!c.closed) await server.close();
    }
  }
  assert.equal(elsewhere.requests.length, 0, 'the token is never sent on to another address');
  await elsewhere.close();
});
