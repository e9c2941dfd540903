import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { sidecarWith, turn } from './helpers.mjs';

// Each row is one turn whose model tries to write a file, edit one and run a
// command, then answers. Plan and ask turns (the IDE sends ask as the agent
// mode with automatic review) are offered only the reading tools, and the
// changing ones are refused with a reason the model reads.
const ROWS = [
  { name: 'agent', request: { mode: 'agent' }, changes: true },
  { name: 'empty mode', request: { mode: '' }, changes: true },
  { name: 'plan', request: { mode: 'plan' }, refusedAs: 'plan' },
  { name: 'ask from the IDE', request: { mode: 'agent', autoReview: true }, refusedAs: 'ask' },
  { name: 'ask', request: { mode: 'ask' }, refusedAs: 'ask' },
];

test('the turn mode decides which tools are offered and carried out', async () => {
  const steps = ROWS.flatMap((row, index) => [
    {
      toolCalls: [
        { name: 'write', arguments: { path: `new-${index}.txt`, content: 'x' } },
        { name: 'edit', arguments: { path: 'kept.txt', old_string: 'original', new_string: `edited-${index}` } },
        { name: 'run_command', arguments: { command: `touch ran-${index}.txt` } },
        { name: 'read', arguments: { path: 'kept.txt' } },
      ],
    },
    { text: `answer ${index}` },
  ]);
  const s = await sidecarWith(steps);
  try {
    for (const [index, row] of ROWS.entries()) {
      fs.writeFileSync(path.join(s.project, 'kept.txt'), 'original');
      const requestsBefore = s.model.requests.length;
      const { runId } = await s.client.startTurn(turn(s.project, { ...row.request, keepAgent: false }));
      const events = await s.client.followRun({ runId, afterSeq: 0 });
      assert.equal(events.at(-1).payload.result, `answer ${index}`, row.name);
      const offered = s.model.requests[requestsBefore].body.tools.map((tool) => tool.function.name);
      const listed = events.find((e) => e.payload.type === 'system').payload.tools;
      assert.deepEqual(listed, offered, row.name);
      const results = events.filter((e) => e.payload.type === 'tool_call' && e.payload.status !== 'running');
      const answers = s.model.requests[requestsBefore + 1].body.messages.filter((m) => m.role === 'tool');
      assert.match(results.at(-1).payload.result.content, /^original|^edited/, `${row.name}: read runs in every mode`);
      if (row.changes) {
        assert.deepEqual(offered, ['read', 'write', 'edit', 'run_command', 'orvane_ask', 'orvane_firebase_services',
          'orvane_firebase_deploy', 'orvane_firebase_storage_upload'], row.name);
        assert.ok(fs.existsSync(path.join(s.project, `new-${index}.txt`)), row.name);
        assert.ok(fs.existsSync(path.join(s.project, `ran-${index}.txt`)), row.name);
        assert.equal(fs.readFileSync(path.join(s.project, 'kept.txt'), 'utf8'), `edited-${index}`, row.name);
      } else {
        assert.deepEqual(offered, ['read', 'orvane_ask'], row.name);
        assert.equal(fs.existsSync(path.join(s.project, `new-${index}.txt`)), false, row.name);
        assert.equal(fs.existsSync(path.join(s.project, `ran-${index}.txt`)), false, row.name);
        assert.equal(fs.readFileSync(path.join(s.project, 'kept.txt'), 'utf8'), 'original', row.name);
        for (const [at, tool] of ['write', 'edit', 'run_command'].entries()) {
          assert.equal(results[at].payload.status, 'error', `${row.name}: ${tool}`);
          assert.match(results[at].payload.result.error, new RegExp(`^${tool} is not available in ${row.refusedAs} mode: `), `${row.name}: ${tool}`);
          assert.equal(JSON.parse(answers[at].content).error, results[at].payload.result.error, `${row.name}: the model is told why`);
        }
      }
    }
    await assert.rejects(s.client.startTurn(turn(s.project, { mode: 'review' })), (error) => error.code === 3 && /unknown mode "review"/.test(error.details));
  } finally {
    await s.close();
  }
});
