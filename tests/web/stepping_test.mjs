// The stepped run on the page against the console program's full trace: after N steps of
// every shipped example the page shows configuration N as the trace writes it, with the
// tapes and state of that configuration, and Back shows configuration N - 1; breakpoints
// stop before the configuration they name; a branch followed takes the alternative chosen;
// the space-time canvas has the size of the program's PNG and is not blank. A screenshot
// of each example after its steps is kept in build-web/screenshots.
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {test} from 'node:test';

import {buildWeb, consoleOutput, openPage, usePage} from './harness.mjs';

const examples = JSON.parse(readFileSync(join(buildWeb, 'web/examples.json'), 'utf8'));
const shots = join(buildWeb, 'screenshots');
mkdirSync(shots, {recursive: true});
const fixture = usePage();

const STEPS = 6;
// The configurations a console run may create: enough for the steps, bounding the trace.
const BOUND = 200;
const fields = (line) => line.split(/\s+/).filter((field) => field !== '');

function exampleFiles(example) {
  const names = fields(example.row);
  return Object.fromEntries([names[0], ...names.slice(2)].map((name) => [name, examples.texts[name]]));
}

// The console's full trace of the example's first set, bounded: a run stops after
// `configurations` configurations, so that no trace runs away. `env` adds settings.
function consoleTrace(example, configurations, env = {}) {
  const names = fields(example.row);
  const row = [...names.slice(0, 6)].join(' ') + '\n';
  return consoleOutput(exampleFiles(example), row,
                       {TESSELITE_TRACE: 'full', TESSELITE_MAX_CONFIGURATIONS: String(configurations),
                        ...env});
}

// The heading of configuration `number` in the trace.
const heading = (number) => (number === 0 ? 'Initial Configuration -----'
                                          : `Configuration#${number} -----`);

// Each configuration of a trace: {number, state, text} with the text of its block.
function traceBlocks(trace) {
  const blocks = [];
  const pattern = /^\t----- < Run 1\.1 > (?:Initial Configuration|Configuration#(\d+)) -----\n\tState  : (.*)$/gm;
  for (const found of trace.matchAll(pattern)) {
    blocks.push({number: Number(found[1] || 0), state: found[2], at: found.index});
  }
  return blocks;
}

async function shown(page) {
  return page.evaluate(() => {
    const shownElement = document.getElementById('shown');
    const tapes = [...document.querySelectorAll('#tapes-view .tape')].map((tape) => ({
      head: Number(tape.dataset.head),
      symbol: tape.querySelector('.cell.head b').textContent,
    }));
    return {number: Number(shownElement.dataset.number), state: shownElement.dataset.state,
            mode: shownElement.dataset.mode, trace: document.getElementById('trace-text').textContent,
            tapes};
  });
}

// The page shows configuration `number` exactly as the console's trace writes it.
function assertShows(view, trace, number) {
  assert.equal(view.number, number);
  assert.match(view.trace, new RegExp(heading(number)));
  // A long text is shown up to a note of what is left out.
  const cut = /\n\t\[\.\.\. (\d+) characters more \.\.\.\]\n$/.exec(view.trace);
  const text = cut ? view.trace.slice(0, cut.index) : view.trace;
  assert.ok(trace.includes(text), `configuration ${number} as the trace writes it:\n${text}`);
  if (cut) return;
  const block = traceBlocks(trace).find((entry) => entry.number === number);
  assert.equal(view.state, block.state);
  // Each tape's head is on the cell the trace puts in brackets.
  const tapeLines = view.trace.split('\n').filter((line) => /^Tape#\d+ : /.test(line));
  assert.equal(tapeLines.length, view.tapes.length);
  tapeLines.forEach((line, k) => {
    const cells = line.replace(/^Tape#\d+ : /, '').trim().split(/\s+/);
    const head = cells.findIndex((cell) => /^\[.*\]$/.test(cell));
    assert.equal(view.tapes[k].head, head, `tape ${k}: ${line}`);
    assert.equal(`[${view.tapes[k].symbol}]`, cells[head]);
  });
}

async function openExample(k) {
  const page = await openPage(fixture.browser, fixture.server.url);
  await page.waitForSelector(`#example option[value="${k}"]`, {state: 'attached'});
  await page.selectOption('#example', String(k));
  return page;
}

async function stepTimes(page, times) {
  for (let i = 0; i < times; ++i) {
    const before = await page.getAttribute('#shown', 'data-step-ms');
    await page.click('#step-button');
    await page.waitForFunction((was) => document.getElementById('shown').dataset.stepMs !== was &&
                                        document.getElementById('shown').dataset.stepMs !== undefined,
                               before);
    await page.evaluate(() => document.getElementById('shown').removeAttribute('data-step-ms'));
  }
}

examples.machines.forEach((example, k) => {
  test(`stepped: ${example.title}`, async () => {
    const page = await openExample(k);
    const trace = consoleTrace(example, BOUND);
    const blocks = traceBlocks(trace);
    if (blocks.length === 0) {
      // A machine that cannot run has no configuration to step to.
      await page.click('#step-button');
      await page.waitForFunction(() => /cannot run/.test(document.getElementById('shown').textContent));
      assert.deepEqual(page.errors, []);
      await page.close();
      return;
    }
    // The run may end before its steps: its last configuration is then shown.
    const steps = Math.min(STEPS, blocks[blocks.length - 1].number);
    await stepTimes(page, steps);
    assertShows(await shown(page), trace, steps);
    const name = `step-${String(k + 1).padStart(2, '0')}-${example.metafile}-${example.number}.png`;
    await page.screenshot({path: join(shots, name), fullPage: true});
    await page.click('#back-button');
    await page.waitForFunction((n) => Number(document.getElementById('shown').dataset.number) === n,
                               steps - 1);
    assertShows(await shown(page), trace, steps - 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

const byTitle = (start) => examples.machines.findIndex((example) => example.title.startsWith(start));

// Runs at engine speed to the breakpoint; resolves to the configuration shown.
async function runToBreakpoint(page, id, value) {
  await page.fill(id, value);
  await page.click('#run-button');
  await page.waitForFunction(() => /breakpoint|ended/.test(document.getElementById('step-note').textContent));
  return shown(page);
}

test('breakpoints stop before the configuration they name', async () => {
  const cases = [
    // The first configuration after the start in the state, one the rule applies to, the
    // configuration of the number.
    {example: 'Binary incrementer', id: '#bp-state', value: 'carry',
     find: (blocks, trace) => blocks.find((b) => b.number > 0 && b.state === 'carry')},
    {example: 'Binary incrementer', id: '#bp-rule', value: '1',
     find: (blocks, trace) => blocks.find((b) => b.number > 0 &&
                                                 /Applied Rule#\s+1 :/.test(trace.slice(b.at, b.at + 200)))},
    {example: 'Binary incrementer', id: '#bp-configuration', value: '6',
     find: (blocks) => blocks.find((b) => b.number === 6)},
    {example: 'Second symbol from the end', id: '#bp-state', value: 'next',
     find: (blocks) => blocks.find((b) => b.number > 0 && b.state === 'next')},
  ];
  for (const one of cases) {
    const k = byTitle(one.example);
    const trace = consoleTrace(examples.machines[k], BOUND);
    const expected = one.find(traceBlocks(trace), trace);
    const page = await openExample(k);
    const view = await runToBreakpoint(page, one.id, one.value);
    assert.match(await page.textContent('#step-note'), /Stopped at a breakpoint/, `${one.id} ${one.value}`);
    assertShows(view, trace, expected.number);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('a branch followed takes the alternative chosen at each choice', async () => {
  const k = byTitle('Second symbol from the end');
  const trace = consoleTrace(examples.machines[k], BOUND);
  const blocks = traceBlocks(trace);
  const page = await openExample(k);
  await page.check('#follow');
  await page.waitForFunction(() => document.getElementById('shown').dataset.mode === 'branch');
  // Configuration 0 has one alternative; its child has two: the second is taken.
  await page.click('#step-button');
  await page.waitForSelector('#choices .choice');
  await page.click('#choices .choice[data-k="2"]');
  await page.waitForFunction(() => /step 2/.test(document.getElementById('shown').textContent));
  // Branch 1-2 is configuration 3 of the search.
  const view = await shown(page);
  const expected = blocks.find((b) => b.number === 3);
  assert.equal(view.state, expected.state);
  assert.match(trace.slice(expected.at - 40, expected.at), /Branch : 1-2\n$/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The width and height of a PNG file.
function pngSize(path) {
  const bytes = readFileSync(path);
  return {width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20)};
}

test('the space-time canvas is the program\'s picture: its size, not blank', async () => {
  const k = byTitle('Busy beaver, 4 states');
  const example = examples.machines[k];
  const folder = mkdtempSync(join(tmpdir(), 'tesselite-spacetime-'));
  try {
    consoleOutput(exampleFiles(example), fields(example.row).join(' ') + '\n',
                  {TESSELITE_TRACE: 'none', TESSELITE_SPACETIME: folder});
    const png = readdirSync(folder).find((name) => name.endsWith('.png'));
    assert.ok(png, 'the program draws the diagram');
    const expected = pngSize(join(folder, png));
    const page = await openExample(k);
    await page.click('#spacetime-button');
    await page.waitForFunction(() => document.getElementById('spacetime').dataset.ms !== undefined);
    const drawn = await page.evaluate(() => {
      const canvas = document.getElementById('spacetime');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let coloured = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        if (pixels[i] !== 255 || pixels[i + 1] !== 255 || pixels[i + 2] !== 255) ++coloured;
      }
      return {width: canvas.width, height: canvas.height, coloured};
    });
    assert.deepEqual({width: drawn.width, height: drawn.height}, expected);
    assert.ok(drawn.coloured > drawn.width, `${drawn.coloured} pixels not white`);
    assert.match(await page.textContent('#report'), /Result : Input word\(s\) ACCEPTED/);
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
});

test('a long run at engine speed shows its progress, pauses, and steps on from there', async () => {
  // Every blank written 0 or 1: a tree that doubles at each level, never deciding.
  const text = (lines) => encodeURIComponent(lines.join('\n') + '\n');
  const page = await openPage(fixture.browser, fixture.server.url +
      `#tapes=1&sta=${text(['A', 'Z', '_'])}&abt=${text(['0', '', '1'])}` +
      `&rul=${text(['A 0 A 0 R', 'A 0 A 1 R'])}&in=${text(['0'])}&TESSELITE_TRACE=none` +
      '&TESSELITE_MAX_CONFIGURATIONS=10000000000');
  await page.waitForFunction(() => document.querySelector('[data-kind=rul] textarea').value !== '');
  await page.click('#run-button');
  const takenUp = async () => Number((/([\d,]+) taken up/.exec(await page.textContent('#step-note'))[1])
                                         .replace(/,/g, ''));
  await page.waitForFunction(() => /[\d,]{9,} taken up/.test(document.getElementById('step-note').textContent),
                             null, {timeout: 60000});
  await page.click('#pause-button');
  await page.waitForFunction(() => !document.getElementById('step-button').disabled);
  const paused = await takenUp();
  assert.ok(paused >= 1000000, `${paused} taken up`);
  await stepTimes(page, 1);
  assert.equal(await takenUp(), paused + 1);
  await page.click('#cancel-button');
  assert.deepEqual(page.errors, []);
  await page.close();
});
