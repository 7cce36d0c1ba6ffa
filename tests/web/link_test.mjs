// A link carries a machine: the page's own link reopens the same machine with its settings,
// `&run` runs it at once, and the compact form brings a machine of the standard text format.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {openPage, usePage} from './harness.mjs';

const fixture = usePage();

// Everything the page holds of the machine: tapes, panes, sets, settings.
async function machineShown(page) {
  return page.evaluate(async () => {
    const panes = {};
    for (const pane of document.querySelectorAll('.pane')) {
      panes[pane.dataset.kind] = pane.querySelector('textarea').value;
    }
    const sets = [];
    for (const tab of document.querySelectorAll('#set-tabs button')) {
      tab.click();
      sets.push(document.querySelector('[data-kind=in] textarea').value);
    }
    delete panes.in;
    const settings = [...document.querySelectorAll('.controls select, .controls input')]
                         .map((control) => `${control.id}=${control.value}`);
    return {tapes: document.getElementById('tapes').value, panes, sets, settings};
  });
}

async function finished(page) {
  await page.waitForFunction(() => document.querySelector('#verdict').dataset.state === 'done',
                             null, {timeout: 60000});
  return page.textContent('#verdict');
}

test('the link of an edited example reopens it, and &run runs it', async () => {
  const page = await openPage(fixture.browser, fixture.server.url);
  const square = await page.locator('#example option', {hasText: 'Square of a word'}).getAttribute('value');
  await page.selectOption('#example', square);
  await page.selectOption('#TESSELITE_TRACE', 'none');
  await page.fill('[data-kind=dsc] textarea', 'Square of a word, shared: 50% & more = "w w"\n');
  await page.dispatchEvent('[data-kind=dsc] textarea', 'input');
  const link = await page.getAttribute('#share-link', 'href');
  const shared = await machineShown(page);
  assert.equal(shared.sets.length, 3);

  const reopened = await openPage(fixture.browser, fixture.server.url + link);
  await reopened.waitForFunction(() => document.querySelector('[data-kind=rul] textarea').value !== '');
  assert.deepEqual(await machineShown(reopened), shared);

  const running = await openPage(fixture.browser, fixture.server.url + link + '&run');
  assert.equal(await finished(running), 'ACCEPTED, REJECTED, REJECTED');
  assert.match(await running.textContent('#output'), /SETTINGS : .*trace none/);
  for (const opened of [page, reopened, running]) assert.deepEqual(opened.errors, []);
});

test('the compact form: a machine of the standard text format', async () => {
  const page = await openPage(fixture.browser, fixture.server.url + '#bb=1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA' +
                                       '&TESSELITE_TRACE=none&TESSELITE_MAX_CONFIGURATIONS=100000000&run');
  assert.equal(await finished(page), 'ACCEPTED');
  assert.equal((await page.inputValue('[data-kind=rul] textarea')).trim().split('\n').length, 10);
  assert.match(await page.textContent('#output'), /TM-Time used  :   47176870 transitions/);
  assert.deepEqual(page.errors, []);
});

test('a long run shows its progress and is cancelled; the next run goes on', async () => {
  const six = '1RB1RA_1LC1LB_0RF1LD_1RA0LE_1RZ1LF_0LA0LC';
  const page = await openPage(fixture.browser, fixture.server.url + `#bb=${six}&TESSELITE_TRACE=none` +
                                       '&TESSELITE_MAX_CONFIGURATIONS=10000000000000000&run');
  await page.waitForFunction(() => /< Run 1\.1 > [\d,]+ (created|steps)/.test(
      document.getElementById('progress').textContent), null, {timeout: 30000});
  await page.click('#cancel-button');
  await page.waitForFunction(() => document.querySelector('#verdict').dataset.state === 'cancelled');
  assert.match(await page.textContent('#progress'), /^Cancelled after/);
  await page.fill('#TESSELITE_MAX_CONFIGURATIONS', '1000');
  await page.click('#run-button');
  assert.equal(await finished(page), 'UNDECIDED');
  assert.deepEqual(page.errors, []);
});
