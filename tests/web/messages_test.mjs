// A bad line of a pane gets the program's message beside it, in that pane, whatever number
// the message gives the rule (its place in the sorted table, not its line).
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {openPage, runOnPage, usePage} from './harness.mjs';

const fixture = usePage();

// The binary incrementer, one of its lines made bad.
const INCREMENTER = '#tapes=1&sta=' + encodeURIComponent('start\ndone\nright carry\n') +
                    '&abt=' + encodeURIComponent('b\n\n0 1\n') +
                    '&in=' + encodeURIComponent('1 0 1 1\n');
const RULES = ['start 0 right 0 R', 'start 1 right 1 R', 'right 0 right 0 R', 'right 1 right 1 R',
               'right b carry b L', 'carry 0 done 1 N', 'carry 1 carry 0 L', 'carry b done 1 N'];

const CASES = [
  // Sorted by state and symbol, line 4 is rule 4 of the table and line 8 rule 2.
  {pane: 'rul', line: 4, text: 'right 1 nowhere 1 R',
   message: 'Transition Line#4-1 : illegal next-state = <nowhere>'},
  {pane: 'rul', line: 8, text: 'carry b done 1 S',
   message: 'Transition Line#2-1, tape#0 : illegal shift = <S>'},
  {pane: 'rul', line: 2, text: 'start 1 right 1', message: 'Row#2 ---> Invalid number of fields'},
  {pane: 'in', line: 1, text: '1 0 7 1', message: '"7" is NOT an input symbol'},
];

for (const bad of CASES) {
  test(`${bad.pane} line ${bad.line}: ${bad.text}`, async () => {
    const rules = RULES.map((rule, k) => (bad.pane === 'rul' && k + 1 === bad.line ? bad.text : rule));
    let fragment = INCREMENTER + '&rul=' + encodeURIComponent(rules.join('\n') + '\n');
    if (bad.pane === 'in') fragment = fragment.replace(/&in=[^&]*/, '&in=' + encodeURIComponent(bad.text));
    const page = await openPage(fixture.browser, fixture.server.url + fragment);
    await page.waitForFunction(() => document.querySelector('[data-kind=rul] textarea').value !== '');
    const verdict = await runOnPage(page);
    const note = page.locator(`[data-kind=${bad.pane}] .note-lines [data-line="${bad.line}"]`);
    assert.match(await note.textContent(), new RegExp(escaped(bad.message)));
    assert.match(verdict, new RegExp(escaped(bad.message)));
    // No other line of any pane has a note.
    assert.equal(await page.locator('.note-lines .note').count(), 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

function escaped(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
