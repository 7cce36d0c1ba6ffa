import {launchBrowser, servePage, openPage} from './harness.mjs';
const server = await servePage();
const browser = await launchBrowser();
const page = await openPage(browser, server.url);
page.on('console', (m) => console.log('console:', m.text()));
await page.waitForSelector('#example option[value="1"]', {state: 'attached'});
await page.selectOption('#example', process.env.EX || '1');
for (let i = 0; i < Number(process.env.N || 3); ++i) {
  await page.click('#step-button');
  await page.waitForFunction((n) => document.getElementById('shown').dataset.number !== undefined, i);
  await page.waitForTimeout(50);
}
await page.waitForTimeout(1500);
console.log(await page.textContent('#shown'), await page.getAttribute('#shown', 'data-step-ms'));
console.log(await page.textContent('#trace-text'));
console.log(await page.textContent('#step-note'));
console.log(page.errors);
await page.screenshot({path: '/tmp/web2/try.png', fullPage: true});
await browser.close();
server.close();
