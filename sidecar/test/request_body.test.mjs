import assert from 'node:assert/strict';
import { test } from 'node:test';
import { encodeRequestBody } from '../chat_completions.mjs';

test('a request body carries the history as it stands at each step, in any script', () => {
  const messages = [{ role: 'system', content: 's' }, { role: 'user', content: [{ type: 'text', text: 'Grüße 👋 \u2028' }] }];
  const steps = [];
  for (let step = 0; step < 3; step += 1) {
    const body = { model: 'm', messages, tools: [{ type: 'function' }], stream: true };
    steps.push(JSON.parse(encodeRequestBody(body).toString('utf8')));
    assert.deepEqual(steps.at(-1), JSON.parse(JSON.stringify(body)));
    messages.push({ role: 'assistant', content: null, tool_calls: [{ id: `c${step}` }] }, { role: 'tool', tool_call_id: `c${step}`, content: `ü${'\ud800'}${step}` });
  }
  assert.deepEqual(steps.map((sent) => sent.messages.length), [2, 4, 6]);
  assert.deepEqual(JSON.parse(encodeRequestBody({ messages: [] }).toString()), { messages: [] });
});
