import { PageFrame } from "./page-frame";

export function GalleryReviewPage() {
  return <PageFrame screen="gallery-review" />;
}
