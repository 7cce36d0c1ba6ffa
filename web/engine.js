// The page's side of the Web Worker that runs the engine: one request at a time; a run that
// is cancelled takes its worker with it, and the next request starts another.

export class Engine {
  constructor() {
    this.worker = null;
  }

  ensureWorker() {
    if (!this.worker) this.worker = new Worker(new URL('worker.js', import.meta.url), {type: 'module'});
    return this.worker;
  }

  // Sends `request`; `onMessage` gets every answer until the last ('done', 'imported' or
  // 'failed'), with which the promise resolves.
  request(request, onMessage = () => {}) {
    const worker = this.ensureWorker();
    return new Promise((resolve) => {
      this.finish = resolve;
      worker.onmessage = (event) => {
        const answer = event.data;
        onMessage(answer);
        if (['done', 'imported', 'failed'].includes(answer.type)) {
          this.finish = null;
          resolve(answer);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        this.finish = null;
        resolve({type: 'failed', reason: event.message || 'the engine could not start'});
      };
      worker.postMessage(request);
    });
  }

  // Ends the request in hand at once.
  cancel() {
    if (!this.worker) return;
    this.worker.terminate();
    this.worker = null;
    if (this.finish) this.finish({type: 'cancelled'});
    this.finish = null;
  }
}
