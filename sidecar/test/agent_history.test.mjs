import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { historyProblem, startScriptedModelServer } from '../../tests/support/scripted_model_server.mjs';
import { sidecarWith, turn } from './helpers.mjs';

const call = (id, name = 'read') => ({ id, type: 'function', function: { name, arguments: '{}' } });
const asks = (...ids) => ({ role: 'assistant', content: null, tool_calls: ids.map((id) => call(id)) });
const answer = (id) => ({ role: 'tool', tool_call_id: id, content: 'ok' });
const user = { role: 'user', content: 'next' };
const system = { role: 'system', content: 's' };

test('the scripted endpoint refuses histories a strict endpoint refuses, with 400 and without using a step', async () => {
  const table = [
    { name: 'answered in order', messages: [system, user, asks('a', 'b'), answer('a'), answer('b'), user], problem: null },
    { name: 'prose answer', messages: [user, { role: 'assistant', content: 'hi' }, user], problem: null },
    { name: 'second call unanswered', messages: [user, asks('a', 'b'), answer('a'), user], problem: /missing: b/ },
    { name: 'answer after the next user message', messages: [user, asks('a'), user, answer('a')], problem: /missing: a/ },
    { name: 'answers out of order', messages: [user, asks('a', 'b'), answer('b'), answer('a')], problem: /answers b where a is due/ },
    { name: 'answered twice', messages: [user, asks('a'), answer('a'), answer('a')], problem: /preceding message with 'tool_calls'/ },
    { name: 'tool message without a call', messages: [user, answer('a')], problem: /preceding message with 'tool_calls'/ },
    { name: 'history ends with open calls', messages: [user, asks('a')], problem: /unanswered/ },
    { name: 'assistant without content or calls', messages: [user, { role: 'assistant', content: null }], problem: /needs content/ },
    { name: 'duplicate call ids', messages: [user, asks('a', 'a'), answer('a'), answer('a')], problem: /duplicate/ },
    { name: 'no messages', messages: [], problem: /non-empty/ },
  ];
  for (const row of table) {
    const problem = historyProblem(row.messages);
    if (row.problem === null) assert.equal(problem, null, row.name);
    else assert.match(problem ?? '', row.problem, row.name);
  }

  const model = await startScriptedModelServer({ steps: [{ text: 'first step' }] });
  try {
    const post = (messages) =>
      fetch(`${model.baseUrl}/chat/completions`, { method: 'POST', body: JSON.stringify({ model: 'm', messages, stream: true }) });
    const refused = await post([user, asks('a')]);
    assert.equal(refused.status, 400);
    assert.match((await refused.json()).error.message, /unanswered/);
    const taken = await post([user]);
    assert.equal(taken.status, 200);
    assert.ok((await taken.text()).includes('"content":"first"'), 'the refused request used no step');
    assert.deepEqual(model.requests.map((r) => r.rejected === null), [false, true]);
  } finally {
    await model.close();
  }
});

async function waitFor(condition) {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 20));
}

// Two parallel tool calls; the first is a command that is interrupted while it
// runs, by CancelRun or by a forced StartTurn of the same agent. Every later
// turn of that agent must still be accepted by a strict endpoint.
for (const interrupt of ['cancel', 'force']) {
  test(`after a ${interrupt} during a tool call, the kept agent's history stays well formed`, async () => {
    const s = await sidecarWith([
      { toolCalls: [{ name: 'run_command', arguments: { command: 'echo started; sleep 30' } }, { name: 'write', arguments: { path: 'b.txt', content: 'x' } }] },
      { text: 'second' },
      { text: 'third' },
    ]);
    try {
      const first = await s.client.startTurn(turn(s.project));
      const run = s.agentHost.store.runs.get(first.runId);
      await waitFor(() => run.events.some((e) => e.payload.type === 'shell_output_delta'));
      let second;
      if (interrupt === 'cancel') {
        assert.deepEqual(await s.client.cancelRun({ runId: first.runId }), { ok: true });
        second = await s.client.startTurn(turn(s.project, { agentId: first.agentId, messageJson: JSON.stringify('second turn') }));
      } else {
        second = await s.client.startTurn(turn(s.project, { agentId: first.agentId, force: true, messageJson: JSON.stringify('second turn') }));
      }
      const secondEvents = await s.client.followRun({ runId: second.runId, afterSeq: 0 });
      assert.equal(secondEvents.at(-1).payload.status, 'finished', JSON.stringify(secondEvents.at(-1).payload));
      // Give the killed command time to report back: its late result must not
      // enter the history.
      await new Promise((resolve) => setTimeout(resolve, 300));
      const third = await s.client.startTurn(turn(s.project, { agentId: first.agentId, messageJson: JSON.stringify('third turn') }));
      const thirdEvents = await s.client.followRun({ runId: third.runId, afterSeq: 0 });
      assert.equal(thirdEvents.at(-1).payload.result, 'third');

      assert.deepEqual(s.model.requests.map((r) => r.rejected), [null, null, null]);
      const sent = s.model.requests.at(-1).body.messages;
      const [callA, callB] = sent[2].tool_calls.map((c) => c.id);
      assert.deepEqual(
        sent.slice(1).map((m) => [m.role, m.tool_call_id ?? m.content ?? m.tool_calls.length]),
        [['user', 'do the task'], ['assistant', 2], ['tool', callA], ['tool', callB], ['user', 'second turn'], ['assistant', 'second'], ['user', 'third turn']],
      );
      assert.deepEqual([sent[3].content, sent[4].content], ['cancelled', 'cancelled']);
      assert.equal(fs.existsSync(path.join(s.project, 'b.txt')), false, 'the second call never ran');
    } finally {
      await s.close();
    }
  });
}
