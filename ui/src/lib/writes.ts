/** Counts cell and header writes on their way to the core, so that a save can wait for them. */
export class WriteTracker {
  private pending = 0;
  private waiters: (() => void)[] = [];

  track<T>(write: Promise<T>): Promise<T> {
    this.pending += 1;
    return write.finally(() => {
      this.pending -= 1;
      if (this.pending === 0) this.waiters.splice(0).forEach((wake) => wake());
    });
  }

  /** Resolves once no tracked write is outstanding. */
  flush(): Promise<void> {
    if (this.pending === 0) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  }
}
