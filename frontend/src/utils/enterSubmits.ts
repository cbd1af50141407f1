// Enter in a dialog's field saves it, as in any form; not in a text area, a
// select's search or while an input method is composing.
export function enterSubmits(event: KeyboardEvent, save: () => unknown): void {
  if (event.key !== 'Enter' || event.isComposing || event.shiftKey) return
  const target = event.target as HTMLElement | null
  if (!target || target.tagName === 'TEXTAREA' || target.closest('.el-select, .el-autocomplete, .el-cascader, .el-date-editor, [data-own-enter]')) return
  event.preventDefault()
  void save()
}
