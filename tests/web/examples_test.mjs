// Every shipped example, chosen on the page and run to its end: the downloaded text is the
// console program's output for the same files and settings, and the verdict shown is the
// one that output gives. A screenshot of each is kept in build-web/screenshots.
import assert from 'node:assert/strict';
import {mkdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {test} from 'node:test';

import {buildWeb, consoleOutput, downloadedOutput, masked, openPage, runOnPage,
        usePage} from './harness.mjs';

const examples = JSON.parse(readFileSync(join(buildWeb, 'web/examples.json'), 'utf8'));
const shots = join(buildWeb, 'screenshots');
mkdirSync(shots, {recursive: true});

const fixture = usePage();

const fields = (line) => line.split(/\s+/).filter((field) => field !== '');

// The verdicts that the console's output gives, set by set, or the first fatal message of a
// machine that cannot run.
function consoleVerdicts(output) {
  const verdicts = [...output.matchAll(/Result : Input word\(s\) (\w+)/g)].map((found) => found[1]);
  if (verdicts.length > 0) return verdicts.join(', ');
  return /FATAL ERROR : (.*)/.exec(output)[1];
}

examples.machines.forEach((example, k) => {
  test(example.title, async () => {
    const page = await openPage(fixture.browser, fixture.server.url);
    await page.waitForSelector(`#example option[value="${k}"]`, {state: 'attached'});
    await page.selectOption('#example', String(k));
    const verdict = await runOnPage(page);
    const shown = await downloadedOutput(page);
    const names = fields(example.row);
    const files = Object.fromEntries([names[0], ...names.slice(2)]
                                         .map((name) => [name, examples.texts[name]]));
    const expected = consoleOutput(files, names.join(' ') + '\n', example.settings);
    assert.equal(masked(shown), masked(expected));
    assert.equal(verdict, consoleVerdicts(expected));
    const name = `${String(k + 1).padStart(2, '0')}-${example.metafile}-${example.number}.png`;
    await page.screenshot({path: join(shots, name)});
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
