// The page's own figures in Chromium: its first paint from a local server, one step with
// the tapes and the state diagram drawn again on a tape of 1,000 cells (from the click to
// the page drawn, the worker's step included), and the space-time diagram of the 5-state
// champion (its whole run, accelerated, and the canvas drawn). Prints the medians.
//   node page_steps.mjs BUILD_WEB_DIR [TIMES]
import {launchBrowser, openPage, servePage} from '../../tests/web/harness.mjs';

const times = Number(process.argv[3] || '9');
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const text = (lines) => encodeURIComponent(lines.join('\n') + '\n');

// The binary incrementer on a number of 1,000 digits: it walks a tape of 1,000 cells.
const digits = Array.from({length: 1000}, (_, k) => (k % 3 === 0 ? '1' : '0'));
const INCREMENTER = `#tapes=1&sta=${text(['start', 'done', 'right carry'])}` +
    `&abt=${text(['b', '', '0 1'])}&rul=${text([
      'start 0 right 0 R', 'start 1 right 1 R', 'right 0 right 0 R', 'right 1 right 1 R',
      'right b carry b L', 'carry 0 done 1 N', 'carry 1 carry 0 L', 'carry b done 1 N'])}` +
    `&in=${text([digits.join(' ')])}`;
const CHAMPION = '#bb=1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA&TESSELITE_TRACE=none' +
                 '&TESSELITE_MAX_CONFIGURATIONS=100000000';

const server = await servePage(process.argv[2] ? `${process.argv[2]}/web` : undefined);
const browser = await launchBrowser();
try {
  const paints = [];
  const steps = [];
  const frames = [];
  const pictures = [];
  for (let k = 0; k < times; ++k) {
    const page = await openPage(browser, server.url + INCREMENTER);
    paints.push(await page.evaluate(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return performance.getEntriesByName('first-contentful-paint')[0].startTime;
    }));
    await page.waitForFunction(() => document.querySelector('[data-kind=rul] textarea').value !== '');
    // The first step loads the machine; the later ones are what a person clicking sees.
    for (let n = 0; n < 21; ++n) {
      // Clicked in the page, timed there: to the page updated, and to the next frame.
      const [updated, frame] = await page.evaluate(() => new Promise((resolve) => {
        const shown = document.getElementById('shown');
        shown.removeAttribute('data-step-ms');
        const started = performance.now();
        const watch = new MutationObserver(() => {
          if (shown.dataset.stepMs === undefined) return;
          watch.disconnect();
          const at = performance.now() - started;
          requestAnimationFrame(() => resolve([at, performance.now() - started]));
        });
        watch.observe(shown, {attributes: true});
        document.getElementById('step-button').click();
      }));
      // The first step loads the machine; the later ones are what a person clicking sees.
      if (n > 0) {
        steps.push(updated);
        frames.push(frame);
      }
      await page.waitForTimeout(400);
    }
    await page.close();
    const champion = await openPage(browser, server.url + CHAMPION);
    await champion.waitForFunction(() => document.querySelector('[data-kind=rul] textarea').value !== '');
    await champion.click('#spacetime-button');
    await champion.waitForFunction(() => document.getElementById('spacetime').dataset.ms !== undefined,
                                   null, {timeout: 120000});
    pictures.push(Number(await champion.getAttribute('#spacetime', 'data-ms')));
    await champion.close();
  }
  console.log(`first paint ms: ${median(paints).toFixed(0)}`);
  console.log(`step, click to page updated ms (1,000-cell tape): ${median(steps).toFixed(1)}`);
  console.log(`step, click to the next frame ms: ${median(frames).toFixed(1)}`);
  console.log(`5-state champion space-time, click to canvas drawn ms: ${median(pictures).toFixed(0)}`);
} finally {
  await browser.close();
  server.close();
}
