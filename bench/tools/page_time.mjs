// Times a workload of bench/ on the page in Chromium: the machine opened from a link with
// its settings and run at once, `runs` times; prints the seconds of each run as the page
// measures it (the whole program, from its start to its end, inside the Web Worker).
//   node page_time.mjs BUILD_WEB_DIR WORKLOAD_DIR RUNS [VAR=VALUE ...]
import {readFileSync} from 'node:fs';
import {join} from 'node:path';

import {launchBrowser, openPage, servePage} from '../../tests/web/harness.mjs';

const [, , , folder, runs = '5', ...settings] = process.argv;
const row = readFileSync(join(folder, 'metafile'), 'utf8').split('\n')[0].split(/\s+/);
const [dsc, tapes, sta, abt, rul, ...inputs] = row.filter((field) => field !== '');
const text = (name) => encodeURIComponent(readFileSync(join(folder, name), 'utf8'));
let fragment = `#tapes=${tapes}&dsc=${text(dsc)}&sta=${text(sta)}&abt=${text(abt)}&rul=${text(rul)}`;
for (const input of inputs) fragment += `&in=${text(input)}`;
for (const setting of settings) {
  const [name, value] = setting.split('=');
  fragment += `&${name}=${encodeURIComponent(value)}`;
}

const server = await servePage();
const browser = await launchBrowser();
try {
  for (let k = 0; k < Number(runs); ++k) {
    const page = await openPage(browser, server.url + fragment + '&run');
    await page.waitForFunction(() => document.querySelector('#verdict').dataset.state === 'done',
                               null, {timeout: 300000});
    console.log(/Ran in ([\d.]+) s/.exec(await page.textContent('#progress'))[1]);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
