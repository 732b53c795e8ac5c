#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace lectoria {

class DocumentThumbnails;

// The thumbnail of one file in a frame of exactly `size` points: the image fitted on white with
// 3-point rounded corners and a hairline outline, or, while there is none, the placeholder centred
// in the frame. The image is asked for when the view is first shown and again whenever the URL
// changes; until the new answer arrives the previous image stays.
class DocumentThumbnail : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `placeholder` (may be null).
    DocumentThumbnail(DocumentThumbnails& thumbnails, std::optional<QUrl> url, QSizeF size, QWidget* placeholder,
        QWidget* parent = nullptr);

    const std::optional<QUrl>& url() const { return m_url; }
    void setURL(std::optional<QUrl> url);
    QSizeF frameSize() const { return m_size; }
    // Replaces the placeholder, deleting the previous one.
    void setPlaceholder(QWidget* placeholder);
    QWidget* placeholder() const { return m_placeholder; }
    const std::optional<QImage>& image() const { return m_image; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // An answer arrived for the current URL (the image may be none).
    void imageLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend struct DocumentThumbnailTask;
    void startTask();
    void finishTask(quint64 generation, std::optional<QImage> image);
    void syncPlaceholder();

    DocumentThumbnails& m_thumbnails;
    std::optional<QUrl> m_url;
    QSizeF m_size;
    QPointer<QWidget> m_placeholder;
    std::optional<QImage> m_image;
    QPixmap m_composed;
    quint64 m_generation = 0;
    bool m_started = false;
};

} // namespace lectoria
