// What the server accepts as an image; checked before the upload starts.
export const IMAGE_EXTENSIONS = ['.jpg', '.jpeg', '.png', '.gif', '.bmp', '.webp']
export const IMAGE_MAX_BYTES = 5 * 1024 * 1024

export function imageProblem(file: { name: string; size: number }): string | null {
  const dot = file.name.lastIndexOf('.')
  const extension = dot >= 0 && !/[\\/]/.test(file.name.slice(dot)) ? file.name.slice(dot).toLowerCase() : ''
  if (!IMAGE_EXTENSIONS.includes(extension)) return '只支持 JPG、PNG、GIF、BMP、WEBP 格式的图片'
  if (file.size > IMAGE_MAX_BYTES) return '图片大小不能超过5MB'
  return null
}
